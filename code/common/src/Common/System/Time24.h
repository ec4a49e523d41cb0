#pragma once

#include "System/TimeZone.h"

#include <cstdint>
#include <string>

namespace quilox
{

// A time of day that wraps around midnight.
class Time24
{
public:
    // Each part is taken modulo 24, 60 and 60.
    Time24(uint8_t hour, uint8_t minute, uint8_t second);
    // Seconds of the day; a negative offset of up to one day in two's complement
    // wraps into the previous day.
    explicit Time24(uint32_t seconds);

    uint32_t toSeconds() const;
    uint8_t getHour() const { return hour; }
    uint8_t getMinute() const { return minute; }
    uint8_t getSecond() const { return second; }

    // Utc: this time is local, the result UTC; Local: the reverse. The UTC offset is
    // that of the moment of the call. Any other zone gives 00:00:00.
    Time24 convertTimeZone(TimeZone zone) const;

    // "HH:MM" or "HH:MM:SS".
    std::string toString(bool withSeconds) const;

private:
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

} // namespace quilox
