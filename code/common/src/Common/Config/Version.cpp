/*
 * Narrows four numbers to the fields of a version and prints them with dots.
 */
#include "Config/Version.h"

namespace quilox
{
// The casts keep the low bits: a major of 300 is stored as 44 (300 - 256).
Version::Version(std::uint32_t major, std::uint32_t minor, std::uint32_t release, std::uint32_t revision)
    : major(static_cast<std::uint8_t>(major)),
      minor(static_cast<std::uint8_t>(minor)),
      release(static_cast<std::uint8_t>(release)),
      revision(static_cast<std::uint16_t>(revision))
{
}

std::string Version::toString() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) + "." +
           std::to_string(revision);
}
} // namespace quilox
