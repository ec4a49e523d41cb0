// The route table and the virtual-address table behind the packet path's interfaces.
#pragma once

#include "service/packetpath/PacketRouting.h"
#include "service/packetpath/VirtualAddresses.h"

#include "routing/ChildLauncher.h"
#include "routing/FakeRouter.h"
#include "routing/NAV.h"
#include "routing/NavLog.h"
#include "routing/RouteProbe.h"

// The table's lines: the policies log; the special log's lines go to the special log file and
// the common log.
class ServiceNavLog final : public NavLog {
public:
    void policies(Level level, const std::string& text) override;
    void special(const std::string& text) override;
};

// Packet routing on the real route table. Nothing here is static, so each object has its own
// routes and its own prober.
class RouterPacketRouting final : public PacketRouting {
public:
    RouterPacketRouting();

    bool isRouteProbeFragment(const _ETH_REQUEST* request, const std::vector<uint32_t>& hosts) const override;
    std::optional<RouteLearned> learnFromProbe(_ETH_REQUEST* request, const std::vector<uint32_t>& hosts) override;
    std::optional<uint32_t> tooBigMtu(const _ETH_REQUEST* request) const override;
    uint32_t tooBigQuotedDestination(const _ETH_REQUEST* request) const override;
    bool updateRouteMtu(uint32_t destination, uint16_t mtu) override;
    uint16_t applyRoute(_ETH_REQUEST* request, uint32_t outerDestination) override;
    void probeRoute(uint32_t outerDestination, uint16_t tunnelPort) override;
    _ETH_REQUEST* makePacketTooBig(const _ETH_REQUEST* big, uint32_t source, uint32_t destination,
                                   uint16_t mtu) override;
    uint32_t routeCount() const override;
    void reset() override;

private:
    FakeRouter router_;
    // Must stay declared before prober_: members are built in this order, and the constructor
    // hands children_ to the prober.
    SpawnedChildren children_;
    RouteProber prober_;
};

// Virtual addresses on the real NAV table. Construction sets no network; reset() does that, so
// call it before asking for addresses, as the tests' TablesPath does in its constructor.
class NavVirtualAddresses final : public VirtualAddresses {
public:
    // The log is taken by reference and stays the caller's. TablesPath declares its log ahead of
    // this object, so the log is built first and destroyed last.
    explicit NavVirtualAddresses(NavLog& log) : nav_(log) {}

    std::optional<PacketNavInfo> findVirtual(uint32_t address) const override;
    // Not const, unlike findVirtual: asking for a peer's record can take an address from the pool.
    std::optional<PacketNavInfo> navInfoFor(const CPacketFormat& format, uint32_t vipWord,
                                            std::size_t worker) override;
    void releaseUser(bool release, uint32_t secondAddress, uint32_t address) override;
    void reset(uint32_t network, uint32_t mask) override;
    uint32_t nnrCount() const override;
    uint32_t vCount() const override;
    uint32_t freeCount() const override;
    uint32_t usedCount() const override;

private:
    NAV nav_;
};
