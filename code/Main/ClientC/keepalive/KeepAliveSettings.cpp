#include "keepalive/KeepAliveSettings.h"

#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "Config/ConfigFile.h"

namespace quilox
{
namespace
{
constexpr const char* kSection = "KeepAlive";

std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<KeepAliveSettings>& instanceSlot()
{
    static std::unique_ptr<KeepAliveSettings> settings;
    return settings;
}

// A number of the section held to [lowest, 65535]; anything else gives the default.
std::uint16_t readBounded(const ConfigFile& config, const char* key, std::uint16_t defaultValue, long lowest)
{
    const std::int32_t value = config.getLongValue(kSection, key, defaultValue);
    if (value < lowest || value > 65535)
    {
        writeLogLine(spdlog::level::warn, Loggable::format("Keep-alive setting \"%s\" out of range, using %s.", key,
                                                           static_cast<unsigned>(defaultValue)));
        return defaultValue;
    }
    return static_cast<std::uint16_t>(value);
}
} // namespace

KeepAliveSettings::KeepAliveSettings(const ConfigFile& config)
    : mInterval(readBounded(config, "Interval", kDefaultInterval, 1)),
      mTimeout(readBounded(config, "Timeout", kDefaultTimeout, 0)),
      mNatEnabled(config.getBoolValue(kSection, "NATKeepAliveEnable", kDefaultNatEnabled)),
      mNatInterval(readBounded(config, "NATKeepAliveInterval", kDefaultNatInterval, 1)),
      mPort(readBounded(config, "Port", kDefaultPort, 0))
{
    if (mPort == 0)
    {
        mPort = pickFreePort();
        writeLogLine(spdlog::level::debug, format("Keep Alive Port: %s", static_cast<unsigned>(mPort)));
    }
}

KeepAliveSettings& KeepAliveSettings::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& slot = instanceSlot();
    if (!slot)
    {
        slot = std::make_unique<KeepAliveSettings>(configInstance());
    }
    return *slot;
}

void KeepAliveSettings::release()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    instanceSlot().reset();
}

std::uint16_t KeepAliveSettings::pickFreePort()
{
    boost::asio::io_context context;
    boost::asio::ip::udp::socket socket(context, boost::asio::ip::udp::endpoint(boost::asio::ip::udp::v4(), 0));
    return socket.local_endpoint().port();
}
} // namespace quilox
