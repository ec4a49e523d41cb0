// What the packet path needs from the service that runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPolicyLists;
class PacketRouting;
class QCompress;
class VirtualAddresses;
struct XANTSetting;
namespace quilox {
class ITrafficStatistics;
}

class PacketPathHost {
public:
    virtual ~PacketPathHost() = default;
    // The running settings (TCPMSS and PraxPort in network order).
    virtual const XANTSetting& runningSettings() const = 0;
    // The host's addresses (network order, first = default). Changed only under the service
    // lock, so a worker holding its mutex reads a stable list.
    virtual const std::vector<uint32_t>& hostAddressList() const = 0;
    virtual CPolicyLists& policies() = 0;
    virtual PacketRouting& routing() = 0;
    virtual VirtualAddresses& virtualAddresses() = 0;
    virtual QCompress& compression(std::size_t worker) = 0;
    virtual uint16_t dynamicPortOffset() const = 0;
    // Null until the service thread made it.
    virtual quilox::ITrafficStatistics* trafficStatistics() = 0;
    // An ICMP fragmentation-needed message arrived: one pending route probe less.
    virtual void routeProbeAnswered() = 0;
};
