#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os
{
// The workstation's time zone: its name, minutes west of UTC, and whether daylight saving is in
// effect now.
struct TimeZoneInfo
{
    std::string name;
    std::int32_t bias = 0;
    bool daylightSaving = false;
};

// The locale texts of the environment (LC_TIME and LANG).
struct LanguageInfo
{
    std::string timeLocale;
    std::string language;
};

// One "WIDTHxHEIGHT" text per active display output.
struct ResoltuionInfo
{
    std::vector<std::string> resolutions;
};

// The texts the client information carries: "name;bias;true|false", "LC_TIME;LANG" and every
// resolution followed by ";".
std::string serialize(const TimeZoneInfo& info);
std::string serialize(const LanguageInfo& info);
std::string serialize(const ResoltuionInfo& info);
} // namespace os
