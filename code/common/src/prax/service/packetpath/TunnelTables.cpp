/*
 * Forwards the packet path's calls to the route table, the route prober and the NAV table, and
 * turns their results into the interfaces' types. Records are copied into plain values, a sentinel
 * MTU becomes an empty optional, and wide counts are cut to 32 bits. The routing side keeps its
 * state in one FakeRouter, the address side in one NAV; neither wrapper takes a lock of its own.
 * The log adapter passes the table's lines on to the service's logs.
 */
#include "service/packetpath/TunnelTables.h"

#include "logging/CSpecialLog.h"
#include "routing/PacketTooBig.h"
#include "service/settings/XantLogger.h"

namespace {

// Copies plain values, so a later change of the table's record does not reach a view already
// handed out.
PacketNavInfo packetView(const NavInfo& info) {
    PacketNavInfo view;
    view.nip = info.NIP;
    view.nipPort = info.NIPPort;
    view.rip = info.RIP;
    view.vip = info.VIP;
    view.uid = info.UID;
    view.svip = info.SVIP;
    view.pip = info.PIP;
    return view;
}

// Saturates instead of wrapping: 0x100000005 gives 0xFFFFFFFF, where a bare cast would give 5.
uint32_t clamp32(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

void ServiceNavLog::policies(Level level, const std::string& text) {
    XantLogger::logPolicies(level == Level::Error ? spdlog::level::err : spdlog::level::info, text);
}

void ServiceNavLog::special(const std::string& text) {
    CSpecialLog::log(text);
    XantLogger::logCommons(spdlog::level::err, text);
}

// prober_ is built on children_, which is ready by then because the class declares it first.
RouterPacketRouting::RouterPacketRouting() : prober_(children_) {}

bool RouterPacketRouting::isRouteProbeFragment(const _ETH_REQUEST* request,
                                               const std::vector<uint32_t>& hosts) const {
    return IsRouteReplyFrag(request, hosts);
}

std::optional<RouteLearned> RouterPacketRouting::learnFromProbe(_ETH_REQUEST* request,
                                                                const std::vector<uint32_t>& hosts) {
    // The check comes first, so that ordinary traffic cannot create or change a route.
    if (!IsRouteReply(request, hosts)) return std::nullopt;
    const FakeRouter::Learnt learnt = router_.learnFromProbe(request);
    return RouteLearned{learnt.created, learnt.mtu};
}

std::optional<uint32_t> RouterPacketRouting::tooBigMtu(const _ETH_REQUEST* request) const {
    const uint32_t mtu = getMtuFromPacketTooBig(request);
    // The sentinel must not leave here as a number, or a caller would take it for an MTU.
    if (mtu == PACKET_TOO_BIG_NONE) return std::nullopt;
    return mtu;
}

uint32_t RouterPacketRouting::tooBigQuotedDestination(const _ETH_REQUEST* request) const {
    return getDstAddrFromPacketTooBig(request);
}

bool RouterPacketRouting::updateRouteMtu(uint32_t destination, uint16_t mtu) {
    return router_.updateRoute(destination, mtu);
}

uint16_t RouterPacketRouting::applyRoute(_ETH_REQUEST* request, uint32_t outerDestination) {
    return router_.applyRouteOnPacket(request, outerDestination);
}

void RouterPacketRouting::probeRoute(uint32_t outerDestination, uint16_t tunnelPort) {
    prober_.RouteRequestEx(outerDestination, tunnelPort);
}

_ETH_REQUEST* RouterPacketRouting::makePacketTooBig(const _ETH_REQUEST* big, uint32_t source, uint32_t destination,
                                                    uint16_t mtu) {
    return MakePacketTooBig(big, source, destination, mtu);
}

uint32_t RouterPacketRouting::routeCount() const {
    return clamp32(router_.size());
}

void RouterPacketRouting::reset() {
    // Clears the routes; the prober and its children are not touched.
    router_.reset();
}

std::optional<PacketNavInfo> NavVirtualAddresses::findVirtual(uint32_t address) const {
    const std::optional<NavInfo> info = nav_.findVirtualNavInfo(address);
    if (!info) return std::nullopt;
    return packetView(*info);
}

std::optional<PacketNavInfo> NavVirtualAddresses::navInfoFor(const CPacketFormat& format, uint32_t vipWord,
                                                             std::size_t /*worker*/) {
    // Gives a record or lets the table's exception through, never an empty optional. The worker
    // number is ignored: the workers share one table.
    return packetView(nav_.getNavInfo(&format, vipWord));
}

void NavVirtualAddresses::releaseUser(bool release, uint32_t secondAddress, uint32_t address) {
    nav_.removeEntry(release, secondAddress, address);  // the table takes the second address first
    // Without `release` the user's entries go but the address stays assigned.
    if (release) nav_.releaseVip(address);
}

void NavVirtualAddresses::reset(uint32_t network, uint32_t mask) {
    nav_.init();
    nav_.initVIPAssigner(network, mask);
}

uint32_t NavVirtualAddresses::nnrCount() const {
    return clamp32(nav_.getNNRTreeCount());
}

uint32_t NavVirtualAddresses::vCount() const {
    return clamp32(nav_.GetVTreeCount());
}

uint32_t NavVirtualAddresses::freeCount() const {
    return clamp32(nav_.getVipFreeCount());
}

uint32_t NavVirtualAddresses::usedCount() const {
    return clamp32(nav_.getVipUseCount());
}
