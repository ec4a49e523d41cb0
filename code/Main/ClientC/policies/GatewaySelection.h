#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "System/AddressV4.h"
#include "System/PortChecker.h"

namespace quilox
{
namespace messages
{
class GatewayInfo;
}

// Picks each gateway's access address: the only one it has, or of several the first that
// accepts a TCP connection on the management port within 2000 ms, all probed at once; else the
// default address. Addresses are in network order, ports host numbers.
class GatewaySelection
{
public:
    using Probe = std::function<std::vector<PortChecker::Result>(const std::vector<AddressV4>&, int timeoutMs)>;
    static constexpr std::uint16_t kProbePort = 892;
    static constexpr int kProbeTimeoutMs = 2000;

    struct AccessResult
    {
        std::uint32_t gatewayId = 0;
        AddressV4 address{0, 0};
        std::string logText;
        // Failed probes met before the choice, each a log line of its own.
        std::vector<std::string> failedChecks;
    };

    static AccessResult select(const messages::GatewayInfo& gateway, const AddressV4& defaultAddress,
                               const Probe& probe);
    // One task per gateway, all started before any is awaited; results in message order.
    static std::vector<AccessResult> selectAll(const std::vector<messages::GatewayInfo>& gateways,
                                               const AddressV4& defaultAddress, const Probe& probe);
};
} // namespace quilox
