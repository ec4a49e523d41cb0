#pragma once

#include <cstdint>
#include <memory>

#include "Config/Loggable.h"

namespace quilox
{
class ConfigFile;

// The "KeepAlive" section of the client configuration, read once. A value out of its range
// (an interval of 0, a port above 65,535) is refused with a warning and the default is used.
// "Port" 0 picks a free UDP port at once.
class KeepAliveSettings : public Loggable
{
public:
    static constexpr std::uint16_t kDefaultInterval = 15;
    static constexpr std::uint16_t kDefaultTimeout = 90;
    static constexpr bool kDefaultNatEnabled = true;
    static constexpr std::uint16_t kDefaultNatInterval = 5;
    static constexpr std::uint16_t kDefaultPort = 894;

    explicit KeepAliveSettings(const ConfigFile& config);

    // The process-wide settings of configInstance(), made on first use.
    static KeepAliveSettings& instance();
    static void release();

    std::uint16_t interval() const { return mInterval; }
    std::uint16_t deadLine() const { return mTimeout; }
    bool natEnabled() const { return mNatEnabled; }
    std::uint16_t natInterval() const { return mNatInterval; }
    std::uint16_t port() const { return mPort; }

    // Binds a UDP socket to port 0 on any address and answers the port the system chose.
    static std::uint16_t pickFreePort();

private:
    std::uint16_t mInterval;
    std::uint16_t mTimeout;
    bool mNatEnabled;
    std::uint16_t mNatInterval;
    std::uint16_t mPort;
};
} // namespace quilox
