#pragma once

#include <cstdint>

namespace quilox
{
class ConfigFile;
enum class ClientRunningMode : std::uint8_t;

// How often a failed login is tried again: always in running mode 2, otherwise as the
// "Session" section says ("EnableInfiniteTry", default true; "FiniteTryCount", default 5,
// a negative count taken as 0).
class ReconnectSettings
{
public:
    ReconnectSettings(bool infinite, std::int16_t triesLeft);
    static ReconnectSettings fromConfig(const ConfigFile& config, ClientRunningMode mode);

    // True when infinite; otherwise uses up one try and tells whether one was left.
    bool retry();
    bool infinite() const { return mInfinite; }
    std::int16_t triesLeft() const { return mTriesLeft; }

private:
    bool mInfinite;
    std::int16_t mTriesLeft;
};
} // namespace quilox
