#include "login/ReconnectSettings.h"

#include <algorithm>

#include "clientinfo/ClientRunningMode.h"
#include "Config/ConfigFile.h"

namespace quilox
{
ReconnectSettings::ReconnectSettings(bool infinite, std::int16_t triesLeft)
    : mInfinite(infinite), mTriesLeft(infinite ? std::int16_t{0} : std::max<std::int16_t>(triesLeft, 0))
{
}

ReconnectSettings ReconnectSettings::fromConfig(const ConfigFile& config, ClientRunningMode mode)
{
    if (mode == ClientRunningMode::Service)
        return ReconnectSettings(true, 0);
    const bool infinite = config.getBoolValue("Session", "EnableInfiniteTry", true);
    const std::int32_t count = config.getLongValue("Session", "FiniteTryCount", 5);
    const auto bounded = static_cast<std::int16_t>(std::clamp<std::int32_t>(count, 0, INT16_MAX));
    return ReconnectSettings(infinite, bounded);
}

bool ReconnectSettings::retry()
{
    if (mInfinite)
        return true;
    if (mTriesLeft <= 0)
        return false;
    --mTriesLeft;
    return true;
}
} // namespace quilox
