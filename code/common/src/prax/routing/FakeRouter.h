// The route table: per tunnel destination, the link data and path MTU the host's stack used.
//
// A record's MTU is the path MTU: the largest outer IP datagram that reaches the destination
// whole. A route probe's first fragment teaches it through its total length (the host's stack
// cut the probe to that size); a fragmentation-needed message through its announced MTU.
#pragma once

#include "packet/EthRequest.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <unordered_map>

class FakeRouter {
public:
    struct CRouteInfo {
        uint16_t mtu = 0;
        uint64_t captureHandle = 0;  // of the request that taught the route
        uint32_t interfaceWord = 0;
        uint8_t linkHeader[ETH_HEADER_SIZE] = {};
    };

    // What learning from a route probe's first fragment did.
    struct Learnt {
        bool created;  // false: an existing route was updated
        uint16_t mtu;
    };

    static constexpr std::size_t ROUTE_LIMIT = 50000;
    static constexpr uint16_t MIN_ANNOUNCED_MTU = 304;
    static constexpr uint16_t BROADCAST_MTU = 1500;
    static constexpr uint16_t UNKNOWN_MTU = 0xFFFF;

    explicit FakeRouter(std::size_t limit = ROUTE_LIMIT) : limit_(limit == 0 ? 1 : limit) {}

    // The path MTU a probe fragment of this total length (host order) shows.
    static uint16_t MtuFromProbeFragment(uint16_t totalLength) { return totalLength; }

    // Route to the request's destination from a probe's first fragment; the oldest routes go
    // first when the table is full. A known destination keeps its record and is counted.
    void createRoute(const _ETH_REQUEST* request);
    // Update from a probe's first fragment; false when the destination (network order) is unknown.
    bool updateRoute(uint32_t address, const _ETH_REQUEST* request);
    // Update from a fragmentation-needed message announcing `mtu`: stored only for a known
    // destination and an MTU of at least MIN_ANNOUNCED_MTU.
    bool updateRoute(uint32_t address, uint16_t mtu);
    // Updates or creates the route of the probe fragment's destination.
    Learnt learnFromProbe(const _ETH_REQUEST* request);

    // Path MTU for `address` (network order): BROADCAST_MTU for 255.x.x.x, UNKNOWN_MTU when
    // not known. A known route copies its interface word and link header into the request
    // and marks it routed; the request keeps its own packet id, which its verdict needs.
    uint16_t applyRouteOnPacket(_ETH_REQUEST* request, uint32_t address) const;

    void limitRouteTable();
    void reset();
    std::size_t size() const;
    uint64_t getFaultRouteCount() const { return faults_; }
    void resetFaultCounter() { faults_ = 0; }

private:
    static CRouteInfo routeOf(const _ETH_REQUEST* request);
    void trimLocked(std::size_t keep);

    const std::size_t limit_;
    mutable std::shared_mutex lock_;
    std::unordered_map<uint32_t, CRouteInfo> routes_;
    std::deque<uint32_t> order_;  // one element per creation, duplicates included
    std::atomic<uint64_t> faults_{0};
};
