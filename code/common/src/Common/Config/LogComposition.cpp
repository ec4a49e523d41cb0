#include <algorithm>
#include <cctype>
#include <cstdint>

#include "Config/Loggable.h"

namespace quilox
{
namespace
{
const std::size_t kZoneGroupReach = 15;
const std::size_t kErrorGroupReach = 10;

struct LevelName
{
    const char* name;
    spdlog::level::level_enum level;
};

const LevelName kLevelNames[] = {
    {"off", spdlog::level::off},   {"critical", spdlog::level::critical}, {"err", spdlog::level::err},
    {"warn", spdlog::level::warn}, {"info", spdlog::level::info},         {"debug", spdlog::level::debug},
    {"trace", spdlog::level::trace},
};
} // namespace

LogLine Loggable::message(const std::string& text, std::uint32_t userId, std::uint32_t errorNumber,
                          std::uint8_t zone)
{
    std::string prefix;
    if (zone != LogLine::kNoZone)
    {
        prefix = std::to_string(static_cast<std::uint8_t>(zone + 1));
    }
    if (isUserIdLoggable_.load() && userId != 0)
    {
        if (!prefix.empty())
        {
            prefix += ":";
        }
        prefix += std::to_string(userId);
    }
    if (!prefix.empty())
    {
        prefix = "[" + prefix + "] ";
    }
    const std::size_t zoneGroupLength = prefix.size();
    if (errorNumber != 0)
    {
        prefix += "[" + std::to_string(errorNumber) + "] ";
    }
    return LogLine(prefix + text, zone, zoneGroupLength);
}

LogLine Loggable::message(const Poco::Exception& exception, std::uint32_t userId, std::uint8_t zone)
{
    return message(getExceptionMessage(exception), userId, static_cast<std::uint32_t>(exception.code()), zone);
}

LogLine Loggable::message(const std::string& text, const Poco::Exception& exception, std::uint32_t userId)
{
    return message(text + ": " + getExceptionMessage(exception), userId, static_cast<std::uint32_t>(exception.code()),
                   LogLine::kNoZone);
}

std::string Loggable::getExceptionMessage(const Poco::Exception& exception)
{
    std::string name = exception.name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name.find("EXCEPTION") != std::string::npos ? exception.message() : exception.displayText();
}

std::uint8_t Loggable::extractZoneNumber(std::string& text)
{
    const std::size_t open = text.find('[');
    if (open == std::string::npos || open > 1)
    {
        return LogLine::kNoZone;
    }
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close < open || close - open > kZoneGroupReach)
    {
        return LogLine::kNoZone;
    }
    const std::size_t colon = text.find(':');
    const std::size_t end = (colon != std::string::npos && colon > open && colon < close) ? colon : close;
    const std::string zoneText = text.substr(open + 1, end - open - 1);
    text.erase(0, close + 1);

    unsigned int zone = 0;
    for (char c : zoneText)
    {
        if (c < '0' || c > '9')
        {
            break;
        }
        zone = (zone * 10 + static_cast<unsigned int>(c - '0')) & 0xFFFFu;
    }
    return static_cast<std::uint8_t>(zone);
}

void Loggable::removeErrorNumber(std::string& text)
{
    if (text.empty() || text.back() != ']')
    {
        return;
    }
    const std::size_t open = text.rfind('[');
    if (open != std::string::npos && text.size() - 1 - open <= kErrorGroupReach)
    {
        text.erase(open);
    }
}

spdlog::level::level_enum Loggable::getLoggerLevel(const std::string& name)
{
    for (const LevelName& entry : kLevelNames)
    {
        if (name == entry.name)
        {
            return entry.level;
        }
    }
    return spdlog::level::err;
}

std::string Loggable::getLoggerLevelString(int level)
{
    for (const LevelName& entry : kLevelNames)
    {
        if (level == static_cast<int>(entry.level))
        {
            return entry.name;
        }
    }
    return "err";
}
} // namespace quilox
