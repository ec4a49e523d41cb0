/*
 * Checks time-of-day values, conversion between local time and UTC, and printing and parsing of
 * times. ScopedTz sets the process-wide TZ variable for the length of a scope, so that local time
 * has a known offset, and utc() supplies expected values through timegm, which does not depend on
 * TZ. Local readings are held as seconds as if they were UTC, so a conversion is a plain shift by
 * the zone's offset.
 */
#include "System/Time24.h"
#include "System/TimeUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

using quilox::Time24;
using quilox::TimeUtility;
using quilox::TimeZone;
using std::chrono::seconds;

// Sets the process's zone for one test and puts the old one back.
class ScopedTz
{
public:
    explicit ScopedTz(const char* tz)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. mHad separates an unset variable from an empty one.
        const char* old = std::getenv("TZ");
        mHad = old != nullptr;
        if (mHad)
            mOld = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ value at once; the destructor does the same for
        // the old one.
        tzset();
    }
    ~ScopedTz()
    {
        if (mHad)
            setenv("TZ", mOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool mHad = false;
    std::string mOld;
};

// Seconds since the epoch of a UTC calendar reading.
int64_t utc(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<int64_t>(timegm(&t));
}

const char* const Pattern = "%Y-%m-%d %H:%M:%S";

TEST(Time24Value, WrapsAndPrints)
{
    struct Case
    {
        Time24 value;
        const char* text;
    };
    // The three fields wrap separately without a carry: 25, 61, 61 gives 01:01:01, not 02:02:01. A
    // single number is read as signed, so -60 is one minute before midnight. Taken as the unsigned
    // 4294967236 it would give 06:27:16.
    const Case cases[] = {
        {Time24(25, 61, 61), "01:01:01"},
        {Time24(86399u), "23:59:59"},
        {Time24(86400u), "00:00:00"},
        {Time24(static_cast<uint32_t>(-60)), "23:59:00"},
        {Time24(static_cast<uint32_t>(-86400)), "00:00:00"},
        {Time24(7, 5, 9), "07:05:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.toString(true), c.text);
    const Time24 t(7, 5, 9);
    EXPECT_EQ(t.toString(false), "07:05");
    EXPECT_EQ(t.toSeconds(), 7u * 3600 + 5 * 60 + 9);
    EXPECT_EQ(t.getHour(), 7);
    EXPECT_EQ(t.getMinute(), 5);
    EXPECT_EQ(t.getSecond(), 9);
}

TEST(Time24Value, ConvertsWithTheCurrentOffset)
{
    ScopedTz tz("IRST-3:30"); // UTC+3:30, no daylight saving
    EXPECT_EQ(Time24(10, 0, 0).convertTimeZone(TimeZone::Utc).toString(true), "06:30:00");
    EXPECT_EQ(Time24(10, 0, 0).convertTimeZone(TimeZone::Local).toString(true), "13:30:00");
    // Results wrap around midnight in both directions: 01:00 less 3:30 is 21:30, and 22:00 plus
    // 3:30 is 01:30.
    EXPECT_EQ(Time24(1, 0, 0).convertTimeZone(TimeZone::Utc).toString(true), "21:30:00");
    EXPECT_EQ(Time24(22, 0, 0).convertTimeZone(TimeZone::Local).toString(true), "01:30:00");
    // A zone value that is neither Utc nor Local gives midnight here, while TimeUtility returns
    // its input unchanged.
    EXPECT_EQ(Time24(10, 0, 0).convertTimeZone(static_cast<TimeZone>(5)).toString(true),
              "00:00:00");
}

TEST(TimeConversion, SecondsFormAcrossZonesAndSeasons)
{
    struct Case
    {
        const char* tz;
        int64_t local; // wall-clock reading, held as if UTC
        int64_t utc;
    };
    // In a POSIX zone string the sign is reversed, so CET-1 is one hour ahead of UTC and EST5 five
    // hours behind. The offset must be the one valid on the given date: noon in CET is 11:00 UTC
    // in January but 10:00 in July. The Berlin case also needs the system's zone database.
    const Case cases[] = {
        {"UTC0", utc(2021, 7, 1, 12, 0, 0), utc(2021, 7, 1, 12, 0, 0)},
        {"IRST-3:30", utc(2021, 7, 1, 12, 0, 0), utc(2021, 7, 1, 8, 30, 0)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2021, 1, 15, 12, 0, 0), utc(2021, 1, 15, 11, 0, 0)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2021, 7, 1, 12, 0, 0), utc(2021, 7, 1, 10, 0, 0)},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2021, 7, 1, 12, 0, 0), utc(2021, 7, 1, 16, 0, 0)},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2021, 12, 1, 12, 0, 0), utc(2021, 12, 1, 17, 0, 0)},
        {"Europe/Berlin", utc(2024, 8, 20, 9, 15, 30), utc(2024, 8, 20, 7, 15, 30)},
    };
    for (const Case& c : cases)
    {
        ScopedTz tz(c.tz);
        // The second argument is the target zone, and the input is taken to be in the other one.
        EXPECT_EQ(TimeUtility::convertTimeZone(c.local, TimeZone::Utc), c.utc) << c.tz;
        EXPECT_EQ(TimeUtility::convertTimeZone(c.utc, TimeZone::Local), c.local) << c.tz;
        EXPECT_EQ(TimeUtility::convertTimeZone(c.utc, static_cast<TimeZone>(9)), c.utc);

        // The time point form drops fractions, so the 750 ms must not appear in the result.
        const auto point = TimeUtility::TimePoint(seconds(c.local)) + std::chrono::milliseconds(750);
        EXPECT_EQ(TimeUtility::convertTimeZone(point, TimeZone::Utc),
                  TimeUtility::TimePoint(seconds(c.utc)))
            << c.tz;
    }
}

TEST(TimeConversion, TextForm)
{
    ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case
    {
        const char* text;
        TimeZone zone;
        const char* expected;
    };
    // The fraction is ignored, and the offset follows the date: two hours are added in July and
    // one in December, which carries into the next year. Text that cannot be parsed gives the
    // fallback.
    const Case cases[] = {
        {"2021-07-01 12:00:00", TimeZone::Utc, "2021-07-01 10:00:00"},
        {"2021-07-01 12:00:00.999", TimeZone::Local, "2021-07-01 14:00:00"},
        {"2021-12-31 23:30:00", TimeZone::Local, "2022-01-01 00:30:00"},
        {"not a time", TimeZone::Utc, "n/a"},
        {"", TimeZone::Local, "n/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeUtility::convertTimeZone(c.text, c.zone, Pattern, "n/a"), c.expected)
            << c.text;
}

TEST(TimeConversion, CurrentTime)
{
    ScopedTz tz("IRST-3:30");
    const auto local = TimeUtility::getCurrentTime(TimeZone::Local);
    const auto utcNow = TimeUtility::getCurrentTime(TimeZone::Utc);
    EXPECT_EQ(utcNow.time_since_epoch() % seconds(1), std::chrono::nanoseconds(0));
    EXPECT_EQ(local.time_since_epoch() % seconds(1), std::chrono::nanoseconds(0));
    // 3:30 hours are 12600 seconds. Local time is read first, so a second that ticks over between
    // the two calls makes the difference 12599.
    const auto offset = std::chrono::duration_cast<seconds>(local - utcNow).count();
    EXPECT_GE(offset, 12600 - 1);
    EXPECT_LE(offset, 12600);

    // Any other zone value keeps the part below a second. One reading could fall exactly on a full
    // second, so up to five are tried.
    bool sawFraction = false;
    for (int i = 0; i < 5 && !sawFraction; ++i)
        sawFraction = TimeUtility::getCurrentTime(static_cast<TimeZone>(3)).time_since_epoch() %
                          seconds(1) !=
                      std::chrono::nanoseconds(0);
    EXPECT_TRUE(sawFraction);
}

TEST(TimeFormatting, PrintAndParse)
{
    // Zero and negative times count as not set and give the fallback; 1 is the smallest value that
    // is printed.
    EXPECT_EQ(TimeUtility::timeToString(0, "%Y", "none"), "none");
    EXPECT_EQ(TimeUtility::timeToString(-5, "%Y", "none"), "none");
    EXPECT_EQ(TimeUtility::timeToString(1, "%Y", "none"), "1970");
    EXPECT_EQ(TimeUtility::timeToString(utc(2021, 3, 4, 5, 6, 7), "%m/%d %H:%M:%S", ""),
              "03/04 05:06:07");
    // 999 ms are cut off, not rounded up to the next second.
    EXPECT_EQ(TimeUtility::systemClockTimePointToString(
                  TimeUtility::TimePoint(seconds(utc(2021, 3, 4, 5, 6, 7))) +
                      std::chrono::milliseconds(999),
                  Pattern, ""),
              "2021-03-04 05:06:07");

    const auto base = TimeUtility::TimePoint(seconds(utc(2021, 3, 4, 5, 6, 7)));
    using std::chrono::microseconds;
    struct Case
    {
        const char* text;
        TimeUtility::TimePoint expected;
    };
    // Digits after the point are a decimal fraction: .25 is 250000 microseconds and .05 is 50000.
    // Digits past the sixth are dropped, and a fraction that is not numeric counts as zero.
    // Failure gives the epoch itself. A 64-bit count of nanoseconds ends during 2262, so 2263 is
    // rejected instead of wrapping.
    const Case cases[] = {
        {"2021-03-04 05:06:07.25", base + microseconds(250000)},
        {"2021-03-04 05:06:07.5", base + microseconds(500000)},
        {"2021-03-04 05:06:07.05", base + microseconds(50000)},
        {"2021-03-04 05:06:07.123456789", base + microseconds(123456)},
        {"2021-03-04 05:06:07.abc", base},
        {"2021-03-04 05:06:07.", base},
        {"2021-03-04 05:06:07.-5", base},
        {"2021-03-04 05:06:07", base},
        {"garbage", TimeUtility::TimePoint()},
        {"0006-01-01 00:00:00", TimeUtility::TimePoint()}, // beyond the time point's range
        {"2263-01-01 00:00:00", TimeUtility::TimePoint()},
        {"2262-01-01 00:00:00", TimeUtility::TimePoint(seconds(utc(2262, 1, 1, 0, 0, 0)))},
        {"", TimeUtility::TimePoint()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeUtility::stringToSystemClockTimePoint(c.text, Pattern), c.expected) << c.text;
}

TEST(TimeFormatting, SteadyDurations)
{
    using std::chrono::nanoseconds;
    // Parts of a second are cut off, negative durations become zero and fields are not padded.
    // Hours do not roll over into days: 90061 = 25 * 3600 + 60 + 1 prints as 25:1:1.
    const std::pair<nanoseconds, const char*> cases[] = {
        {nanoseconds(999999999), "0:0:0"},
        {nanoseconds(-5000000000LL), "0:0:0"},
        {seconds(1), "0:0:1"},
        {seconds(3725), "1:2:5"},
        {seconds(90061), "25:1:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeUtility::steadyClockDurationToString(c.first), c.second);
}

} // namespace
