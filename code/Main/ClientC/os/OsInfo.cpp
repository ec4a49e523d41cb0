/*
 * Flattens the records into semicolon-separated texts.
 */
#include "os/OsInfo.h"

namespace os
{
std::string serialize(const TimeZoneInfo& info)
{
    return info.name + ";" + std::to_string(info.bias) + ";" + (info.daylightSaving ? "true" : "false");
}

std::string serialize(const LanguageInfo& info)
{
    return info.timeLocale + ";" + info.language;
}

std::string serialize(const ResoltuionInfo& info)
{
    std::string text;
    // Two outputs give "1920x1080;1280x1024;" with the closing separator kept; no output gives the
    // empty text.
    for (const auto& resolution : info.resolutions)
        text += resolution + ";";
    return text;
}
} // namespace os
