#include "System/TimeUtility.h"

#include "System/UtcOffset.h"

#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace quilox
{

namespace detail
{

int64_t utcOffsetAt(std::time_t t)
{
    struct tm local = {};
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    return static_cast<int64_t>(timegm(&local)) - static_cast<int64_t>(t);
}

int64_t currentUtcOffset()
{
    return utcOffsetAt(std::time(nullptr));
}

} // namespace detail

namespace
{

using std::chrono::duration_cast;
using std::chrono::seconds;

int64_t wholeSeconds(const TimeUtility::TimePoint& point)
{
    return duration_cast<seconds>(point.time_since_epoch()).count();
}

// Seconds that a nanosecond time point can hold (about 292 years each side).
constexpr int64_t MaxSeconds =
    duration_cast<seconds>(TimeUtility::TimePoint::duration::max()).count() - 1;

bool representable(int64_t t)
{
    return t >= -MaxSeconds && t <= MaxSeconds;
}

// Saturates instead of overflowing at the ends of the time point's range.
TimeUtility::TimePoint fromSeconds(int64_t t)
{
    if (t > MaxSeconds)
        t = MaxSeconds;
    else if (t < -MaxSeconds)
        t = -MaxSeconds;
    return TimeUtility::TimePoint(seconds(t));
}

} // namespace

int64_t TimeUtility::convertTimeZone(int64_t t, TimeZone zone)
{
    const std::time_t value = static_cast<std::time_t>(t);
    struct tm broken = {};
    switch (zone)
    {
    case TimeZone::Utc:
        if (gmtime_r(&value, &broken) == nullptr)
            return t;
        // Let mktime find whether daylight saving applies at that wall-clock time.
        broken.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&broken));
    case TimeZone::Local:
        if (localtime_r(&value, &broken) == nullptr)
            return t;
        return static_cast<int64_t>(timegm(&broken));
    default:
        return t;
    }
}

TimeUtility::TimePoint TimeUtility::convertTimeZone(const TimePoint& point, TimeZone zone)
{
    return fromSeconds(convertTimeZone(wholeSeconds(point), zone));
}

std::string TimeUtility::convertTimeZone(const std::string& text, TimeZone zone,
                                         const std::string& pattern,
                                         const std::string& defaultText)
{
    // A text that cannot be read stays the default text, whatever the zone's offset
    // would make of the epoch.
    const TimePoint parsed = stringToSystemClockTimePoint(text, pattern);
    if (wholeSeconds(parsed) <= 0)
        return defaultText;
    return systemClockTimePointToString(convertTimeZone(parsed, zone), pattern, defaultText);
}

TimeUtility::TimePoint TimeUtility::getCurrentTime(TimeZone zone)
{
    const TimePoint now = std::chrono::system_clock::now();
    switch (zone)
    {
    case TimeZone::Utc: return fromSeconds(wholeSeconds(now));
    case TimeZone::Local:
    {
        const int64_t t = wholeSeconds(now);
        return fromSeconds(t + detail::utcOffsetAt(static_cast<std::time_t>(t)));
    }
    default: return now;
    }
}

std::string TimeUtility::timeToString(int64_t t, const std::string& pattern,
                                      const std::string& defaultText)
{
    if (t <= 0)
        return defaultText;
    const std::time_t value = static_cast<std::time_t>(t);
    struct tm broken = {};
    if (gmtime_r(&value, &broken) == nullptr)
        return defaultText;
    std::ostringstream out;
    out << std::put_time(&broken, pattern.c_str());
    return out.str();
}

std::string TimeUtility::systemClockTimePointToString(const TimePoint& point,
                                                      const std::string& pattern,
                                                      const std::string& defaultText)
{
    return timeToString(wholeSeconds(point), pattern, defaultText);
}

TimeUtility::TimePoint TimeUtility::stringToSystemClockTimePoint(const std::string& text,
                                                                 const std::string& pattern)
{
    if (text.empty())
        return TimePoint();

    std::string dateTime = text;
    int64_t microseconds = 0;
    const std::string::size_type dot = text.find('.');
    if (dot != std::string::npos)
    {
        dateTime = text.substr(0, dot);
        const std::string fraction = text.substr(dot + 1, 6);
        try
        {
            int value = std::stoi(fraction);
            if (value > 0)
            {
                microseconds = value;
                for (std::size_t i = fraction.size(); i < 6; ++i)
                    microseconds *= 10;
            }
        }
        catch (const std::exception&)
        {
            // An unreadable fraction is ignored.
        }
    }

    struct tm broken = {};
    std::istringstream in(dateTime);
    in >> std::get_time(&broken, pattern.c_str());
    if (in.fail() || in.bad())
        return TimePoint();
    // A date the time point cannot hold counts as unreadable.
    const int64_t t = static_cast<int64_t>(timegm(&broken));
    if (!representable(t))
        return TimePoint();
    return fromSeconds(t) + std::chrono::microseconds(microseconds);
}

std::string TimeUtility::steadyClockDurationToString(std::chrono::nanoseconds duration)
{
    const int64_t n = duration.count();
    if (n < 1000000000LL)
        return "0:0:0";
    const int64_t totalSeconds = n / 1000000000LL;
    const int64_t h = n / 3600000000000LL;
    const int64_t m = (totalSeconds % 3600) / 60;
    const int64_t s = totalSeconds % 60;
    return std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s);
}

} // namespace quilox
