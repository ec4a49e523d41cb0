// The outbound stage of the packet path.
#include "service/packetpath/TunnelPacketPath.h"

#include "System/IpUtils.h"
#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"
#include "packet/PacketFormat.h"
#include "packet/PacketHelpers.h"
#include "policies/PolicyLists.h"
#include "service/packetpath/PacketPathHost.h"
#include "service/packetpath/PacketRouting.h"
#include "service/packetpath/VirtualAddresses.h"
#include "service/settings/XANTSetting.h"
#include "service/statistics/ITrafficStatistics.h"
#include "service/statistics/Statistics.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelCodec.h"

#include <arpa/inet.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

std::string dotted(uint32_t address) {
    return IpUtils::toString(address, ByteOrder::Network);
}

// The buffer is zeroed first, so the result is an empty string if no text is written into it.
std::string errorText(int code) {
    char text[PRAX_ERROR_TEXT_SIZE] = {};
    k_getErrorMessage(code, text);
    return text;
}

// Without a statistics object nothing is counted. Traffic is recorded for user 0 as well, but the
// per-protocol figures only for a known user.
void countUserTraffic(quilox::ITrafficStatistics* statistics, const CPacketFormat& format, uint32_t userId,
                      int direction) {
    if (statistics != nullptr) {
        statistics->updateUserTrafficInfo(format.ip.totalLength, userId, format.ip.protocol, direction);
        if (userId != 0) {
            statistics->protocolStatistics(format.ip.protocol);
        }
    }
}

// The address at `at` (12 source, 16 destination) of the request's IP header.
uint32_t addressAt(const _ETH_REQUEST* request, std::size_t at) {
    uint32_t address = 0;
    std::memcpy(&address, RequestPacket(request) + at, sizeof address);
    return address;
}

// A request owned here until it goes.
struct OwnedRequest {
    _ETH_REQUEST* request = nullptr;
    explicit OwnedRequest(_ETH_REQUEST* r) : request(r) {}
    // Releases on every way out of the block, so the early returns in the oversize branch need no
    // cleanup of their own.
    ~OwnedRequest() { ReleaseRequest(request); }
    OwnedRequest(const OwnedRequest&) = delete;
    OwnedRequest& operator=(const OwnedRequest&) = delete;
};

}  // namespace

// Finds the outbound entry for a parsed packet, then forwards, drops or seals it in place. The
// lookup has three forms: packets from the tunnel, packets to a virtual address, and others.
// Address changes go both into the packet bytes and into format, because later steps read either
// one; a new rewrite must update both. The return value names the outcome, while verdict
// separately says what happens to the packet. text_ and filter_ are indexed by worker, so each
// worker uses its own slot.
E_PRAX_ERROR TunnelPacketPath::outBound(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format,
                                        Verdict& verdict) {
    quilox::Statistics& statistics = quilox::Statistics::instance();
    TrafficText& text = text_[worker];
    CPolicyLists& lists = host_->policies();
    VirtualAddresses& addresses = host_->virtualAddresses();
    const std::vector<uint32_t>& hosts = host_->hostAddressList();
    // A peer address is only set for a packet that came through the tunnel; it decides which
    // lookup runs and whether forwarding may change the source.
    const bool fromTunnel = format.ip.tunnelPeerAddr != 0;

    CSPADEntry* entry = nullptr;
    std::optional<PacketNavInfo> nav;
    if (fromTunnel) {
        entry = lists.findOSPAD(format, text.target());
        if (entry == nullptr) {
            // Returns without touching verdict, so the caller's earlier setting stands. The
            // rejections further down call drop themselves.
            statistics.recordOutSpadNotFound();
            return PRAX_NO_OSPAD_FOUND;
        }
        try {
            // The entry has to be found first, since its vipWord is an input here. A thrown
            // exception is turned into a drop with its own error code, so it doesn't leave this
            // stage.
            nav = addresses.navInfoFor(format, entry->vipWord, worker);
        } catch (const std::exception&) {
            verdict.drop();
            return PRAX_NAVINFO_EXIST_BUT_VIRTUAL_IP_IS_NOT_SET;
        }
    } else if ((nav = addresses.findVirtual(format.ip.dstAddr))) {
        // The user comes from the virtual address and has to be in format before the filter and
        // the entry lookup read it. The lookup also still sees the virtual destination, because
        // the rewrite to rip follows it.
        format.ip.userId = nav->uid;
        filter_[worker] = text.building() && filterFor(format);
        entry = lists.findOSPAD(format, text.target());
        if (nav->rip != format.ip.dstAddr) {
            text.append(" DstChange From [{} To {}] ", dotted(format.ip.dstAddr), dotted(nav->rip));
            SetPacketDstAddr(request, nav->rip);
        }
        format.ip.dstAddr = nav->rip;
        if (entry == nullptr) {
            verdict.drop();
            statistics.recordOutRejectPacket();
            return PRAX_OSPAD_SAYS_REJECT;
        }
    } else {
        entry = lists.findOSPAD(format, text.target());
        if (entry == nullptr) {
            statistics.recordOutSpadNotFound();
            return PRAX_NO_OSPAD_FOUND;
        }
    }

    // Forwarded packets leave unsealed. Only one that came from the tunnel gets a new source: svip
    // when the entry has a vipWord, otherwise vip.
    if (entry->action == ACTION_FORWARD) {
        if (nav && fromTunnel) {
            const uint32_t source = entry->vipWord != 0 ? nav->svip : nav->vip;
            if (source != format.ip.srcAddr) {
                text.append(" SrcChange From {} To {} ", dotted(format.ip.srcAddr), dotted(source));
                SetPacketSrcAddr(request, source);
            }
            format.ip.srcAddr = source;
        }
        countUserTraffic(host_->trafficStatistics(), format, format.ip.userId, 1);
        verdict.accept();
        text.append(" Fin");
        return OK;
    }
    // Any action other than forward and apply ends as a rejection, so a new action value is
    // dropped until it is handled here.
    if (entry->action != ACTION_APPLY) {
        verdict.drop();
        statistics.recordOutRejectPacket();
        return PRAX_OSPAD_SAYS_REJECT;
    }

    uint32_t replySource = 0;
    if (nav) {
        text.append(" NAV");
        countUserTraffic(host_->trafficStatistics(), format, entry->userId, 0);
        if (nav->rip != format.ip.dstAddr) {
            text.append(" DstChange From {} To {} ", dotted(format.ip.dstAddr), dotted(nav->rip));
            SetPacketDstAddr(request, nav->rip);
        }
        format.ip.dstAddr = nav->rip;
        // The source is replaced by pip only if it is one of this host's own addresses; packets
        // passing through for others keep theirs.
        if (nav->pip != 0 && qcl::contains(hosts, format.ip.srcAddr) && format.ip.srcAddr != nav->pip) {
            text.append(" SrcChanged From {} To {} for PAT ", dotted(format.ip.srcAddr), dotted(nav->pip));
            SetPacketSrcAddr(request, nav->pip);
            format.ip.srcAddr = nav->pip;
        }
        // Taken after the source change, so an answer about packet size comes from the address the
        // packet now carries.
        replySource = format.ip.srcAddr;
    }

    // Every per-packet change goes to this copy; the shared entry is only read (and its
    // sending number raised atomically).
    S_BSAD sa = entry->sa;
    // A zero outer address means the inner one is used. This has to follow the rewrites above, or
    // the outer header would get the old addresses.
    if (entry->outerDst == 0) {
        sa.ip.dstAddr = format.ip.dstAddr;
    }
    if (entry->outerSrc == 0) {
        sa.ip.srcAddr = format.ip.srcAddr;
    }
    // Runs after the defaults, so the peer's nip and port take precedence over the entry's
    // destination.
    if (nav) {
        sa.ip.dstAddr = nav->nip;
        sa.udp.dstPort = nav->nipPort;
    }
    // Routes by the outer destination, which is final only at this point; the inner address may
    // lie behind the tunnel.
    host_->routing().applyRoute(request, sa.ip.dstAddr);
    const uint16_t mtu = PATH_MTU;

    // True as soon as the length exceeds fits: a packet of exactly fits bytes goes on to sealing,
    // and one of fits + 1 is answered here.
    if (format.ip.totalLength >= mtu - (TUNNEL_OVERHEAD - 1)) {
        const auto fits = static_cast<uint16_t>(mtu - TUNNEL_OVERHEAD);
        // The answer is built from a duplicate, so undoing address changes for it leaves the
        // captured packet alone until the reply exists.
        OwnedRequest copy(DuplicateRequest(request));
        if (copy.request == nullptr) {
            return PRAX_PACKET_TOO_BIG;
        }
        if (nav) {
            // Used only for the log text; the addresses in the copy are set separately below.
            const uint32_t back = nav->svip != 0 ? nav->svip : nav->vip;
            text.append(" Fragment needed but DF set. MTU ={} DstChange From {} to {} ", fits,
                        dotted(format.ip.dstAddr), dotted(back));
            if (nav->svip == 0) {
                const uint32_t copyDestination = addressAt(copy.request, 16);
                if (copyDestination != nav->vip) {
                    SetPacketDstAddr(copy.request, nav->vip);
                } else if (nav->vip != 0) {
                    SetPacketDstAddr(copy.request, 0);
                }
            }
            const uint32_t copySource = addressAt(copy.request, 12);
            if (replySource != 0 && replySource != copySource) {
                text.append(" SrcChange From {} to {} : the case is sending Mtu to Myself ", dotted(copySource),
                            dotted(replySource));
                SetPacketSrcAddr(copy.request, replySource);
            }
        }
        // The answer comes from the saved source, or else from the first host address, or 0 if
        // there is none. It goes to the source found in the copy, the packet's sender.
        const uint32_t from = replySource != 0 ? replySource : (hosts.empty() ? 0 : hosts.front());
        const uint32_t to = addressAt(copy.request, 12);
        const uint32_t quoted = addressAt(copy.request, 16);
        OwnedRequest reply(host_->routing().makePacketTooBig(copy.request, from, 0, fits));
        if (reply.request == nullptr) {
            verdict.drop();
            return PRAX_PACKET_TOO_BIG;
        }
        text.append(" {} says to {} that mtu for {} should set to {}. Forwarding it too ", dotted(from), dotted(to),
                    dotted(quoted), fits);
        // The answer replaces the captured packet.
        const uint64_t id = request->packetId;
        // The frame's bytes are copied because reply is released at the end of this block. The
        // captured packet's id must survive, since it is the capture handle of this request.
        std::memcpy(request->frame, reply.request->frame, sizeof(_ETH_FRAME));
        request->packetId = id;
        verdict.accept();
        return OK;
    }

    // Zero leaves the packet's own MSS as it is. The change has to happen before sealing, while
    // the inner header is still readable.
    if (host_->runningSettings().TCPMSS != 0) {
        SetPacketMss(request, host_->runningSettings().TCPMSS);
    }
    const bool type3 = sa.spi == 7;
    // The packet is below the MTU, so it stays one piece.
    uint8_t* ip = RequestPacket(request);
    // Byte 8 is the time to live. The check stops 0 from wrapping to 255, and the header checksum,
    // which covers this byte, has to be recomputed afterwards.
    if (ip[8] > 0) {
        --ip[8];
    }
    RecomputeIpChecksum(request);
    if (text.building()) {
        // Shows the number before it is raised; another worker may raise it in between, so the log
        // can differ from the number sent.
        text.append("{:<10}", fmt::format(" S={}", __atomic_load_n(&entry->sa.sequence, __ATOMIC_RELAXED)));
    }
    if (entry->outerSrc == SPAD_ADDRESS_ME) {
        sa.ip.srcAddr = hosts.empty() ? 0 : hosts.front();
    }
    uint32_t next = 0;
    // The number is raised in the shared entry and then put into the copy, so workers sealing with
    // the same entry don't use the same one. If this fails, encapsulation is skipped and the
    // failure is handled below together with its own.
    E_PRAX_ERROR sealed = IncrementSendSequence(&entry->sa, &next);
    if (sealed == OK) {
        sa.sequence = next;
        sealed = EncapsulateEthernetPacket(&host_->compression(worker), &sa, entry->compression, request,
                                           static_cast<uint32_t>(worker), host_->dynamicPortOffset(), type3);
    }
    if (sealed != OK) {
        verdict.drop();
        text.append("Error on Encapsulate {}", errorText(sealed));
        statistics.recordEncapsulateFail();
        return PRAX_SOME_ERROR_DURING_ENCAP;
    }
    // CheckAndFill parses the sealed packet anew, and the user isn't part of its bytes, so the id
    // is kept here and put back afterwards.
    const uint32_t userId = format.ip.userId;
    if (!format.CheckAndFill(request)) {
        verdict.drop();
        text.append("Error on Encapsule {}", errorText(PRAX_CHECK_AND_FILL_FAILED_AFTER_ENCAP));
        statistics.recordEncapsulateFail();
        return PRAX_SOME_ERROR_DURING_ENCAP;
    }
    format.ip.userId = userId;
    PrintPacketInfo(worker, format, false, request);
    verdict.accept();
    text.append(" Fin");
    return OK;
}
