#include "Config/LogConfigs.h"

#include "Config/ConfigFile.h"
#include "Config/Loggable.h"

namespace quilox
{
LogConfigs::LogConfigs() : path(Loggable::getDefaultLogPath())
{
}

LogConfigs::LogConfigs(const ConfigFile& file, const std::string& section)
{
    const LogConfigs defaults;
    path = file.getWstringValue(section, "Path", defaults.path);
    size = static_cast<std::uint16_t>(file.getLongValue(section, "Size", defaults.size));
    purgeCount = static_cast<std::uint16_t>(file.getLongValue(section, "PurgeCount", defaults.purgeCount));
    name = file.getStringValue(section, "Name", defaults.name);
    queueSize = static_cast<std::uint16_t>(file.getLongValue(section, "QueueSize", defaults.queueSize));
    flushInterval = static_cast<std::uint16_t>(
        file.getLongValue(section, "FlushInterval", static_cast<std::int32_t>(defaults.flushInterval)));
    level = Loggable::getLoggerLevel(
        file.getStringValue(section, "Level", Loggable::getLoggerLevelString(defaults.level)));
    flushLevel = Loggable::getLoggerLevel(
        file.getStringValue(section, "FlushLevel", Loggable::getLoggerLevelString(defaults.flushLevel)));
    pattern = file.getStringValue(section, "Pattern", defaults.pattern);
}
} // namespace quilox
