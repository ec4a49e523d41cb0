#include "System/Time24.h"

#include "System/UtcOffset.h"

#include <cstdio>

namespace quilox
{

Time24::Time24(uint8_t hour, uint8_t minute, uint8_t second)
    : hour(static_cast<uint8_t>(hour % 24)),
      minute(static_cast<uint8_t>(minute % 60)),
      second(static_cast<uint8_t>(second % 60))
{
}

Time24::Time24(uint32_t seconds)
{
    const uint32_t r = (seconds + 86400u) % 86400u;
    hour = static_cast<uint8_t>(r / 3600);
    minute = static_cast<uint8_t>((r % 3600) / 60);
    second = static_cast<uint8_t>(r % 60);
}

uint32_t Time24::toSeconds() const
{
    return hour * 3600u + minute * 60u + second;
}

Time24 Time24::convertTimeZone(TimeZone zone) const
{
    switch (zone)
    {
    case TimeZone::Utc:
        return Time24(static_cast<uint32_t>(toSeconds() - detail::currentUtcOffset()));
    case TimeZone::Local:
        return Time24(static_cast<uint32_t>(toSeconds() + detail::currentUtcOffset()));
    default:
        return Time24(0, 0, 0);
    }
}

std::string Time24::toString(bool withSeconds) const
{
    char text[16];
    if (withSeconds)
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(hour),
                      static_cast<unsigned>(minute), static_cast<unsigned>(second));
    else
        std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(hour),
                      static_cast<unsigned>(minute));
    return text;
}

} // namespace quilox
