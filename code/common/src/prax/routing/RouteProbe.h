// Route probes: the datagram the service sends to learn a destination's path MTU, and the
// recognition of its fragments when the host's stack has cut it up.
#pragma once

#include "routing/ChildLauncher.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _ETH_REQUEST;

constexpr std::size_t ROUTE_PROBE_PATTERN_SIZE = 8;
constexpr std::size_t ROUTE_PROBE_REPEATS = 188;
constexpr std::size_t ROUTE_PROBE_SIZE = ROUTE_PROBE_PATTERN_SIZE * ROUTE_PROBE_REPEATS;  // 1504
extern const uint8_t ROUTE_PROBE_PATTERN[ROUTE_PROBE_PATTERN_SIZE];

// A UDP datagram from one of the host's addresses (network order) with the probe pattern
// directly after the UDP header: the first fragment of a probe.
bool IsRouteReply(const _ETH_REQUEST* request, const std::vector<uint32_t>& hostAddresses);
// The same with the pattern directly after the IP header: a later fragment.
bool IsRouteReplyFrag(const _ETH_REQUEST* request, const std::vector<uint32_t>& hostAddresses);

class RouteProber {
public:
    using Sender = std::function<bool(uint32_t address, uint16_t port, const void* data, std::size_t length)>;

    static constexpr const char* DEFAULT_PING = "/usr/bin/ping";

    // `send` defaults to SendUdp.
    explicit RouteProber(ChildLauncher& launcher, std::string pingPath = DEFAULT_PING, Sender send = nullptr);

    // Has the host resolve the next hop towards `address` (network order): one small ping,
    // not waited for.
    void ForceArp(uint32_t address);
    // ForceArp, then the probe datagram to the tunnel port (network order) of `address`.
    // True when the datagram was sent.
    bool RouteRequestEx(uint32_t address, uint16_t tunnelPort);

private:
    ChildLauncher& launcher_;
    const std::string pingPath_;
    Sender send_;
};
