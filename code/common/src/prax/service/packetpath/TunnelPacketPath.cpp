/*
 * Decides whether one packet leaves or is dropped, and opens tunnel datagrams in place on the way.
 * ProcessPacketEvent parses the frame and sorts it by link type; IPv4 goes on to the inbound stage
 * and, when that returns OK, to the outbound stage. A tunnel datagram for this host passes through
 * inBoundTunnel, which replaces the contents of both request and format with the inner packet.
 * Stages report by error code, while the verdict object keeps the first decision it is given.
 * Text, filter and last code are held per worker and rely on that worker's mutex.
 */
#include "service/packetpath/TunnelPacketPath.h"

#include "System/IpUtils.h"
#include "logs/LogFilter.h"
#include "packet/EthRequest.h"
#include "packet/PacketFormat.h"
#include "packet/PacketHelpers.h"
#include "packet/TunnelRecognizer.h"
#include "policies/PolicyLists.h"
#include "service/packetpath/PacketPathHost.h"
#include "service/packetpath/PacketRouting.h"
#include "service/packetpath/VirtualAddresses.h"
#include "service/settings/XANTSetting.h"
#include "service/settings/XantLogger.h"
#include "service/statistics/Statistics.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelCodec.h"

#include <arpa/inet.h>

#include <cstring>
#include <exception>

namespace {

constexpr uint16_t kFragmentAttackEnd = 180;  // offsets 1 to 179 bytes
constexpr uint32_t kMinimumMtu = 200;
constexpr uint16_t kDontFragment = 0x4000;
constexpr uint16_t kMoreFragments = 0x2000;
constexpr uint16_t kOffsetBits = 0x1FFF;

std::string dotted(uint32_t address) {
    return IpUtils::toString(address, ByteOrder::Network);
}

std::string hexOf(const uint8_t* bytes) {
    // Six bytes make twelve hex digits, plus the terminator.
    char text[13];
    BuffToHexStr(text, bytes, 6);
    return text;
}

// Built byte by byte, so neither the header's alignment nor the host's byte order matters: bytes
// 34 12 give 0x1234.
uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t readLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The tunnel header of a datagram that IsPRAXed accepted.
const uint8_t* tunnelHeader(const _ETH_REQUEST* request) {
    // From this pointer the callers read little-endian fields: the uncompressed length at +1, the
    // SPI at +4 and the sequence number at +8.
    return RequestPacket(request) + GetIpHeaderLength(request) + 8;
}

// Has to hold before tunnelHeader is read. It measures against the captured bytes, not the length
// the IP header claims; with a 20-byte IP header, 28 + PRAX_TUNNEL_HEADER bytes are needed.
bool tunnelHeaderPresent(const _ETH_REQUEST* request) {
    return GetIpHeaderLength(request) + 8 + PRAX_TUNNEL_HEADER <= RequestCapturedLength(request);
}

std::string errorText(int code) {
    char text[PRAX_ERROR_TEXT_SIZE] = {};
    k_getErrorMessage(code, text);
    return text;
}

bool isForwardedLinkType(uint16_t type, const _ETH_REQUEST* request) {
    switch (type) {
        case 0x888E: case 0x00E0: case 0x00FF: case 0x8863: case 0x8864: case 0x8137: case 0x8138:
            return true;
        default: break;
    }
    const uint8_t* payload = RequestPacket(request);
    return (payload[0] == 0xE0 && payload[1] == 0xE0) || (payload[0] == 0xFF && payload[1] == 0xFF);
}

}  // namespace

PacketVerdict TunnelPacketPath::process(_ETH_REQUEST* request, std::size_t worker) {
    // The per-worker arrays have MAX_WORKERS slots, so a higher worker number must not get past
    // this point.
    if (host_ == nullptr || worker >= MAX_WORKERS) {
        return PacketVerdict::Accept;
    }
    Verdict verdict;
    ProcessPacketEvent(request, worker, verdict);
    // A packet for which no stage gave a verdict is dropped, for example when the request is null.
    return verdict.given ? verdict.value : PacketVerdict::Drop;
}

bool TunnelPacketPath::filterFor(const CPacketFormat& format) const {
    const XANTSetting& settings = host_->runningSettings();
    // The filter is consulted when either traffic setting is on, although writeTraffic itself
    // looks at LoggingTraffics alone.
    if (settings.LoggingTraffics == 0 && settings.AlloyLoggingTraffics == 0) {
        return false;
    }
    return LogFilter::instance().find(format);
}

bool TunnelPacketPath::isHostAddress(uint32_t address) const {
    return qcl::contains(host_->hostAddressList(), address);
}

void TunnelPacketPath::writeTraffic(std::size_t worker, spdlog::level::level_enum level) {
    TrafficText& text = text_[worker];
    if (text.text().empty() || host_->runningSettings().LoggingTraffics == 0) {
        return;
    }
    if (auto logger = XantLogger::getLogger(XantLogger::trafficLoggerName(worker))) {
        logger->log(level, text.text());
    }
    // Emptied so that a packet is logged once: after recordErrorLog has written the text at error
    // level, the info write at the end of ProcessPacketEvent finds nothing left.
    text.clear();
}

void TunnelPacketPath::recordErrorLog(std::size_t worker, E_PRAX_ERROR code) {
    lastCode_[worker] = code;
    text_[worker].append(errorText(code).c_str());
    if (filter_[worker]) {
        writeTraffic(worker, spdlog::level::err);
    }
}

void TunnelPacketPath::ProcessPacketEvent(_ETH_REQUEST* request, std::size_t worker, Verdict& verdict) {
    if (request == nullptr) {
        return;
    }
    lastCode_[worker] = OK;
    TrafficText& text = text_[worker];
    const XANTSetting& settings = host_->runningSettings();
    // The text is only collected while a traffic log would write it (writeTraffic needs
    // LoggingTraffics), so by default no logger is looked up per packet.
    text.start(settings.LoggingTraffics != 0 && XantLogger::trafficWillBeWritten(worker, spdlog::level::trace));
    // Reset before the try block, because the catch branch reads it and must not see the previous
    // packet's answer.
    filter_[worker] = false;
    try {
        CPacketFormat format;
        if (!format.CheckAndFill(request)) {
            verdict.drop();
            recordErrorLog(worker, PRAX_CHECK_AND_FILL_FAILED);
            return;
        }
        const uint16_t type = format.linkType;
        if (type == ETH_TYPE_IPV4 || type == ETH_TYPE_ARP) {
            text.clear();
            // The filter is asked only while text is being collected, which spares the lookup for
            // each packet when logging is off. It needs the parsed format, so it cannot be decided
            // earlier.
            filter_[worker] = text.building() && filterFor(format);
            PrintPacketInfo(worker, format, true, request);
        }
        if (type == ETH_TYPE_IPV4) {
            processIpPacket(worker, request, format, verdict);
        } else if (type == ETH_TYPE_ARP) {
            // ARP passes without a policy lookup.
            verdict.accept();
        } else if (isForwardedLinkType(type, request)) {
            text.append("#####Forwarding it [PN: 0x{:2X}]", type);
            if (filter_[worker]) {
                writeTraffic(worker, spdlog::level::trace);
            }
            text.clear();
            verdict.accept();
        } else if (type == 0x86DD) {
            text.clear();
            text.append("IPv6: Discarding it");
            if (filter_[worker]) {
                writeTraffic(worker, spdlog::level::trace);
            }
            verdict.drop();
        } else {
            quilox::Statistics::instance().recordDiscardNonIPv4Packet();
            text.clear();
            text.append("Non ARP-IPv4: Discarding it [PN: 0x{:2X}]", type);
            if (filter_[worker]) {
                writeTraffic(worker, spdlog::level::trace);
            }
            verdict.drop();
        }
        if (filter_[worker]) {
            writeTraffic(worker, spdlog::level::info);
        }
    } catch (const std::exception&) {
        if (filter_[worker]) {
            text.clear();
            text.append("##Exception in ProcessPacketEvent");
            writeTraffic(worker, spdlog::level::critical);
        }
        // This has no effect if a verdict was already given: a packet accepted before the
        // exception stays accepted.
        verdict.drop();
    }
}

void TunnelPacketPath::processIpPacket(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format,
                                       Verdict& verdict) {
    // Only frames marked as routed get the early exit below; the others go straight to the inbound
    // and outbound stages.
    if (request->frame->marker != ETH_MARKER_ROUTED) {
        processIpPacketEx(worker, request, format, verdict);
        return;
    }
    const XANTSetting& settings = host_->runningSettings();
    const bool tunnel = IsPRAXed(request, &format);
    const uint32_t mask = settings.VirtualIPSubnet;
    const uint32_t net = settings.VirtualIP & mask;
    const bool virtualPair = (ntohl(format.ip.srcAddr) & mask) == net && (ntohl(format.ip.dstAddr) & mask) == net;
    // Existing tunnel datagrams are excluded here, otherwise one sent by this host would enter the
    // stages again.
    if (!tunnel && (isHostAddress(format.ip.srcAddr) || virtualPair)) {
        processIpPacketEx(worker, request, format, verdict);
        return;
    }
    TrafficText& text = text_[worker];
    text.append("Depart ");
    // The SPI and sequence number are read for the log text only; a datagram too short to hold
    // them is still accepted.
    if (tunnel && tunnelHeaderPresent(request)) {
        const uint8_t* header = tunnelHeader(request);
        text.append("With SPI={} Seq={}", readLe32(header + 4), readLe32(header + 8));
    }
    verdict.accept();
}

void TunnelPacketPath::processIpPacketEx(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format,
                                         Verdict& verdict) {
    // The outbound stage runs only after OK. Codes that merely say the packet was consumed, such
    // as PRAX_ROUTE_UPDATE, also end here and drop it.
    const E_PRAX_ERROR in = inBound(worker, request, format, verdict);
    if (in != OK) {
        verdict.drop();  // code 28 has already accepted its packet
        recordErrorLog(worker, in);
        return;
    }
    const E_PRAX_ERROR out = outBound(worker, request, format, verdict);
    if (out != OK) {
        verdict.drop();
        recordErrorLog(worker, out);
    }
}

E_PRAX_ERROR TunnelPacketPath::inBound(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format,
                                       Verdict& verdict) {
    quilox::Statistics& statistics = quilox::Statistics::instance();
    TrafficText& text = text_[worker];
    PacketRouting& routing = host_->routing();
    const std::vector<uint32_t>& hosts = host_->hostAddressList();

    const uint16_t offset = GetFragmentOffset(request);
    // Runs first, before any lookup relies on the packet's contents. Offsets come in steps of 8
    // bytes: 176 is refused, while 0 and 184 pass.
    if (offset >= 1 && offset < kFragmentAttackEnd) {
        statistics.recordFragmentAttack();
        return PRAX_FRAGMENT_ATTACK;
    }
    if (routing.isRouteProbeFragment(request, hosts)) {
        // Probe traffic belongs to the service itself; returning a code other than OK keeps it
        // from travelling further.
        return PRAX_ROUTE_REPLY_FRAG;
    }
    if (const std::optional<RouteLearned> learned = routing.learnFromProbe(request, hosts)) {
        text.append(learned->created ? " Route Created for {} with mtu of {}" : " Route Updated for {} with mtu of {}",
                    dotted(format.ip.dstAddr), learned->mtu);
        return PRAX_ROUTE_UPDATE;
    }
    if (const std::optional<uint32_t> mtu = routing.tooBigMtu(request)) {
        // Checked before any state changes: an announced MTU of 150 touches neither the pending
        // probe count nor the route, while 200 is still taken.
        if (*mtu < kMinimumMtu) {
            text.append(" MTUATTACK: {} says that mtu should set to {}. But it is less than MINIMUM_MTU={} : Rejected",
                        dotted(format.ip.srcAddr), *mtu, kMinimumMtu);
            statistics.recordSmallMTU();
            return PRAX_MTU_IS_TOO_SMALL;
        }
        const uint32_t quoted = routing.tooBigQuotedDestination(request);
        host_->routeProbeAnswered();
        // Routes store 16 bits. Clamping turns 70000 into 65535, where a plain cast would leave
        // 4464.
        const auto announced = static_cast<uint16_t>(*mtu > 0xFFFF ? 0xFFFF : *mtu);
        if (routing.updateRouteMtu(quoted, announced)) {
            text.append(" MTU for {} updated to {}", dotted(quoted), announced);
        }
        text.append(" {} says to {} that mtu for {} should set to {}. Forwarding it too ",
                    dotted(format.ip.srcAddr), dotted(format.ip.dstAddr), dotted(quoted), *mtu);
        const std::optional<PacketNavInfo> nav = host_->virtualAddresses().findVirtual(format.ip.dstAddr);
        // The message is meant for an address that maps to a different one. No verdict has been
        // given yet, so the caller drops the packet under this code.
        if (nav && nav->rip != format.ip.dstAddr) {
            return PRAX_SENDSETMTUTOPEER;
        }
        // The host's own messages pass; any other one needs an inbound entry like every packet.
        if (request->frame->marker == ETH_MARKER_GENERATED || isHostAddress(format.ip.srcAddr)) {
            verdict.accept();
            return PRAX_MTU_UPDATE;
        }
    }
    // Both conditions are needed: a tunnel datagram addressed to another machine is not opened
    // here but looked up in the policies like a plain packet.
    if (IsPRAXed(request, &format) && isHostAddress(format.ip.dstAddr)) {
        return inBoundTunnel(worker, request, format);
    }
    CSPADEntry* entry = host_->policies().findISPAD(format, text.target());
    if (entry == nullptr) {
        statistics.recordInSpadNotFound();
        return PRAX_CANT_FIND_INBOUND_SPAD;
    }
    // Set before the action is examined, so the format carries the user on to the outbound stage.
    format.ip.userId = entry->userId;
    switch (entry->action) {
        case ACTION_FORWARD:
            return OK;
        // The entry demands protection, yet this packet arrived in plain form, so it is refused
        // and counted apart from ordinary rejections.
        case ACTION_APPLY:
            statistics.recordNotSecurePacket();
            return PRAX_SHOULD_BE_SECURE;
        default:
            statistics.recordInRejectPacket();
            return PRAX_POLICY_REJECT;
    }
}

// Opens a datagram in a fixed order: find the entry by SPI, check for replay, decapsulate, undo
// address translation, parse the inner packet, match it against the entry, and only then record
// the sequence number. On OK, request and format describe the inner packet.
E_PRAX_ERROR TunnelPacketPath::inBoundTunnel(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format) {
    quilox::Statistics& statistics = quilox::Statistics::instance();
    TrafficText& text = text_[worker];
    if (!tunnelHeaderPresent(request)) {
        statistics.recordDecapsulateFail(PRAX_INVALID_PAYLOAD_LENGTH);
        return PRAX_INVALID_PAYLOAD_LENGTH;
    }
    const uint8_t* header = tunnelHeader(request);
    const uint32_t spi = readLe32(header + 4);
    const uint32_t received = readLe32(header + 8);
    const uint16_t uncompressed = readLe16(header + 1);
    CSPADEntry* entry = host_->policies().findSPI(spi);
    if (entry == nullptr) {
        text.append(" SPI {}", spi);
        statistics.recordSpiNotFound();
        return PRAX_SPI_NOT_FOUND;
    }
    if (std::string* target = text.target()) {
        entry->Print(*target, true, true);
    }
    text.append(" S= {:<10}", received);
    // Worked out once so that the check before opening and the one after it agree. Entries of type
    // SPAD_GENERAL_INBOUND are exempt, and CacheStatus 0 turns both checks off.
    const bool checkReplay = host_->runningSettings().CacheStatus != 0 && entry->type != SPAD_GENERAL_INBOUND;
    // Nothing is recorded yet, since the number is still unverified; recording it here would let a
    // forged datagram move the window and shut out genuine ones.
    if (checkReplay && !replay_.mayAccept(*entry, received)) {
        statistics.recordAntiReplay();
        return PRAX_ANTIREPLAY_FAIL;
    }
    // Saved now because opening rewrites the request and the later CheckAndFill refills the
    // format; the match and the peer fields at the end still need the outer values.
    const uint32_t outerSource = format.ip.srcAddr;
    const uint16_t outerPort = format.ip.srcPort;
    const uint32_t outerDestination = format.ip.dstAddr;
    const E_PRAX_ERROR opened = DecapsulateEthernetPacket(&host_->compression(worker), &entry->sa, entry->compression,
                                                          request, static_cast<uint32_t>(worker), uncompressed);
    if (opened != OK) {
        statistics.recordDecapsulateFail(opened);
        return opened;
    }
    format.ip.patAddr = 0;
    const uint32_t* pat = host_->runningSettings().PATIP;
    uint32_t innerDestination = 0;
    // Byte 16 of an IPv4 header starts the destination address; memcpy reads it without requiring
    // alignment.
    std::memcpy(&innerDestination, RequestPacket(request) + 16, sizeof innerDestination);
    // A zero entry ends the list, so addresses must be stored without gaps. They are in host
    // order, hence the htonl before comparing.
    for (std::size_t slot = 0; slot <= XANT_PAT_SLOTS && pat[slot] != 0; ++slot) {
        if (htonl(pat[slot]) != innerDestination) {
            continue;
        }
        format.ip.patAddr = innerDestination;
        if (innerDestination != outerDestination) {
            // Replaces the translated address with the one the outer datagram was sent to. This
            // has to precede CheckAndFill so that the format picks up the new destination.
            SetPacketDstAddr(request, outerDestination);
            text.append(" Pat detected {} changed to {} ", dotted(innerDestination), dotted(outerDestination));
        }
        break;
    }
    // Carried across CheckAndFill, which fills the format anew, and put back afterwards.
    const uint32_t patAddress = format.ip.patAddr;
    if (!format.CheckAndFill(request)) {
        statistics.recordDecapsulateFail(PRAX_DECAPSULATED_CHECKAND_FILL_FAIL);
        return PRAX_DECAPSULATED_CHECKAND_FILL_FAIL;
    }
    format.ip.patAddr = patAddress;
    PrintPacketInfo(worker, format, false, request);
    format.ip.userId = entry->userId;
    // Decided again because the filter now has to judge the inner packet's addresses, not those of
    // the tunnel.
    filter_[worker] = text.building() && filterFor(format);
    const uint16_t innerOffset = GetFragmentOffset(request);
    // The check in inBound saw only the outer header, so the inner packet needs its own.
    if (innerOffset >= 1 && innerOffset < kFragmentAttackEnd) {
        statistics.recordFragmentAttack();
        return PRAX_FRAGMENT_ATTACK;
    }
    // A fragment is not matched: a non-first one carries no ports for the entry to check.
    const bool innerFragment = (ntohs(format.ip.fragment) & (kMoreFragments | kOffsetBits)) != 0;
    // The mask is 0x3FFF, so a packet with just the don't-fragment bit (0x4000) does not count as
    // a fragment and is matched. The outer source is passed along because the format now holds
    // inner addresses.
    if (!innerFragment && !entry->match(text.target(), format, outerSource, host_->hostAddressList())) {
        text.append("PRAX_DECAPSULATED_MATCH_FAIL");
        if (std::string* target = text.target()) {
            entry->Print(*target, true, false);
        }
        statistics.recordDecapsulateFail(PRAX_DECAPSULATED_MATCH_FAIL);
        return PRAX_DECAPSULATED_MATCH_FAIL;
    }
    // Another worker may have accepted the same number since the first check, so it is tested and
    // recorded in one step. Coming after the match, it leaves the number unused when the packet is
    // refused.
    if (checkReplay && !replay_.accept(*entry, received)) {
        statistics.recordAntiReplay();
        return PRAX_ANTIREPLAY_FAIL;
    }
    // Remembers which peer the packet came through; the same format goes on to the outbound stage.
    format.ip.tunnelPeerAddr = outerSource;
    format.ip.tunnelPeerPort = outerPort;
    format.ip.userId = entry->userId;
    // Zero leaves the MSS as the sender set it.
    if (host_->runningSettings().TCPMSS != 0) {
        SetPacketMss(request, host_->runningSettings().TCPMSS);
    }
    return OK;
}

void TunnelPacketPath::PrintPacketInfo(std::size_t worker, const CPacketFormat& format, bool numbered,
                                       const _ETH_REQUEST* request) {
    TrafficText& text = text_[worker];
    if (!text.building()) {
        return;
    }
    if (numbered) {
        // The counter is shared by the workers and therefore atomic, so numbers run across their
        // logs. An inner packet is printed unnumbered, continuing the text of its outer datagram.
        text.append("{:<8}", ++packetCounter_);
    }
    // An Ethernet header starts with the destination address, so the source at +6 is printed
    // first.
    text.append("[{} ", hexOf(format.linkHeader + 6));
    text.append("{}] ", hexOf(format.linkHeader));
    if (format.linkType != ETH_TYPE_IPV4) {
        text.append(format.captured ? "E I " : "E O ");
        text.append("  L   P  ");
        text.append("{:<16}{:<16}", dotted(format.arp.senderAddr), dotted(format.arp.targetAddr));
        if (format.linkType == ETH_TYPE_ARP) {
            text.append("ARP ");
        } else {
            text.append("{0:x}", format.linkType);
        }
        return;
    }
    if (numbered) {
        text.append(format.captured ? "I I " : "I O ");
    }
    const uint16_t flags = ntohs(format.ip.fragment);
    // The low 13 bits count units of 8 bytes, and the cast to 16 bits pushes the flags out: 0x20B9
    // becomes 0x05C8, which is 1480.
    const uint16_t offset = static_cast<uint16_t>(flags << 3);
    std::string word;
    // An unfragmented packet reads F, or DF with don't-fragment set; a first fragment reads MF, a
    // middle one M and the last one N.
    word += (flags & kDontFragment) != 0 ? "D" : "";
    word += (flags & kMoreFragments) != 0 ? "M" : "";
    word += offset == 0 ? "F" : "";
    word += (flags & (kDontFragment | kMoreFragments)) == 0 && offset != 0 ? "N" : "";
    text.append("{:<5}{:<4}{:<16}{:<16}", format.ip.totalLength, format.ip.protocol, dotted(format.ip.srcAddr),
                dotted(format.ip.dstAddr));
    text.append("{:<4}{:<5}", word + " ", offset);
    if (format.ip.protocol == 1) {
        const std::size_t at = GetIpHeaderLength(request);
        if (offset == 0 && at + 2 <= RequestCapturedLength(request)) {
            const uint8_t* icmp = RequestPacket(request) + at;
            // Type and code are printed as one number: type 3 with code 4 gives 772.
            text.append("{:<6}", uint16_t(icmp[0] << 8 | icmp[1]));
        }
    } else if (format.ip.protocol == 6 || format.ip.protocol == 17) {
        if (offset == 0) {
            text.append("{:<6}{:<6}", ntohs(format.ip.srcPort), ntohs(format.ip.dstPort));
        } else {
            // Later fragments carry no port numbers, so 65535 fills both columns and keeps the
            // text aligned.
            text.append("{:<6}{:<6}", 65535, 65535);
        }
    }
}

void TunnelPacketPath::fillStatus(StatusFigures& figures) const {
    if (host_ == nullptr) {
        // Without a host the figures keep whatever values the caller put in.
        return;
    }
    const CPolicyLists& lists = host_->policies();
    figures.peers = lists.peerCount();
    figures.spiCount = lists.spiBankSize();
    figures.hostInbound = lists.list(PolicyList::HostInbound).size();
    figures.hostOutbound = lists.list(PolicyList::HostOutbound).size();
    figures.gatewayInbound = lists.list(PolicyList::GeneralInbound).size();
    figures.gatewayOutbound = lists.list(PolicyList::GeneralOutbound).size();
    figures.sourceInbound = lists.mapSize(SPAD_SOURCE_INBOUND);
    figures.sourceOutbound = lists.mapSize(SPAD_SOURCE_OUTBOUND);
    figures.destinationInbound = lists.mapSize(SPAD_DESTINATION_INBOUND);
    figures.destinationOutbound = lists.mapSize(SPAD_DESTINATION_OUTBOUND);
    figures.routes = host_->routing().routeCount();
    const VirtualAddresses& nav = host_->virtualAddresses();
    figures.navNodes = nav.nnrCount();
    figures.navValues = nav.vCount();
    figures.freeVirtualIps = nav.freeCount();
    figures.usedVirtualIps = nav.usedCount();
}
