// Routes, MTU learning and the too-big answer as the packet path sees them. The route table,
// the route probe and the ICMP builder plug in behind this; until then no route is known,
// no probe is sent and no too-big answer can be made.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct _ETH_REQUEST;

struct RouteLearned {
    bool created = false;  // else an existing route was updated
    uint16_t mtu = 0;
};

class PacketRouting {
public:
    virtual ~PacketRouting() = default;

    // A later fragment of one of the service's own route probes.
    virtual bool isRouteProbeFragment(const _ETH_REQUEST*, const std::vector<uint32_t>& /*hosts*/) const {
        return false;
    }
    // The first fragment of a route probe: its route is learnt. None for any other packet.
    virtual std::optional<RouteLearned> learnFromProbe(_ETH_REQUEST*, const std::vector<uint32_t>& /*hosts*/) {
        return std::nullopt;
    }
    // Next-hop MTU of an ICMP fragmentation-needed message; none for other packets.
    virtual std::optional<uint32_t> tooBigMtu(const _ETH_REQUEST*) const { return std::nullopt; }
    // Destination of the header such a message quotes (network order).
    virtual uint32_t tooBigQuotedDestination(const _ETH_REQUEST*) const { return 0xFFFFFFFFu; }
    // Stores an MTU from such a message for a known route; false when nothing was stored.
    virtual bool updateRouteMtu(uint32_t /*destination*/, uint16_t /*mtu*/) { return false; }
    // Copies a known route's link data into the request; its MTU, or 0xFFFF when unknown.
    virtual uint16_t applyRoute(_ETH_REQUEST*, uint32_t /*outerDestination*/) { return 0xFFFF; }
    // Sends a route probe to a new tunnel destination (both in network order).
    virtual void probeRoute(uint32_t /*outerDestination*/, uint16_t /*tunnelPort*/) {}
    // The ICMP fragmentation-needed answer to `big` (destination 0: big's source); a new
    // request owned by the caller, or null when none can be made.
    virtual _ETH_REQUEST* makePacketTooBig(const _ETH_REQUEST* /*big*/, uint32_t /*source*/,
                                           uint32_t /*destination*/, uint16_t /*mtu*/) {
        return nullptr;
    }
    // Figures of the status line.
    virtual uint32_t routeCount() const { return 0; }
    // Start, restart and stop of the service.
    virtual void reset() {}
};

// No route table: the packet path's "no route" paths.
class NoPacketRouting final : public PacketRouting {};
