#pragma once

#include "System/TimeZone.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace quilox
{

// Moves points in time between UTC and local wall-clock time, and formats them.
// Local wall-clock time is held as a value whose UTC reading equals the local clock
// reading. Results involving local time follow the process's TZ at the call.
class TimeUtility
{
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Utc: t is local wall-clock time, the result UTC; Local: the reverse;
    // any other zone: t unchanged.
    static int64_t convertTimeZone(int64_t t, TimeZone zone);
    // Cut to whole seconds, then as above.
    static TimePoint convertTimeZone(const TimePoint& point, TimeZone zone);
    // Parse with `pattern`, convert, print with the same pattern; `defaultText` when
    // the text cannot be parsed.
    static std::string convertTimeZone(const std::string& text, TimeZone zone,
                                       const std::string& pattern, const std::string& defaultText);

    // Whole seconds for Utc and Local; full resolution for any other zone.
    static TimePoint getCurrentTime(TimeZone zone);

    // t broken down as UTC and printed with `pattern`; `defaultText` for t <= 0.
    static std::string timeToString(int64_t t, const std::string& pattern,
                                    const std::string& defaultText);
    static std::string systemClockTimePointToString(const TimePoint& point,
                                                    const std::string& pattern,
                                                    const std::string& defaultText);
    // Read as UTC, with an optional ".fraction" of up to 6 digits; the epoch when the
    // text is empty or does not match.
    static TimePoint stringToSystemClockTimePoint(const std::string& text,
                                                  const std::string& pattern);

    // "h:m:s", unpadded, hours unbounded; "0:0:0" under one second.
    static std::string steadyClockDurationToString(std::chrono::nanoseconds duration);
};

} // namespace quilox
