#pragma once

#include <cstdint>
#include <string>

namespace quilox
{
// The four-part version number a management server announces.
struct Version
{
    Version() = default;
    // Each value is cut to its field's width, as the 32-bit wire values are.
    Version(std::uint32_t major, std::uint32_t minor, std::uint32_t release, std::uint32_t revision);

    // "major.minor.release.revision" in decimal.
    std::string toString() const;

    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t release = 0;
    std::uint16_t revision = 0;
};
} // namespace quilox
