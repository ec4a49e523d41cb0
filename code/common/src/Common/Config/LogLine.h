#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace quilox
{
// A composed log line that still knows the zone it was built for, so the user-interface
// output does not have to guess it back from the text. Copies into a plain std::string
// keep only the text.
class LogLine : public std::string
{
public:
    static constexpr std::uint8_t kNoZone = 255;

    LogLine(std::string text, std::uint8_t zone, std::size_t zoneGroupLength)
        : std::string(std::move(text)), zone_(zone), zoneGroupLength_(zoneGroupLength)
    {
    }

    std::uint8_t zone() const { return zone_; }
    // Length of the leading "[zone:user] " group, 0 when the line has none.
    std::size_t zoneGroupLength() const { return zoneGroupLength_; }

private:
    std::uint8_t zone_;
    std::size_t zoneGroupLength_;
};
} // namespace quilox
