// Fuzzes what the routing code reads from captured packets: probe recognition, route learning,
// the fragmentation-needed reader and answer, and the splitter. Bytes 0-1 give the MTU, byte 2
// whether the frame is made to look like IPv4 (link type, version, total length as received);
// the rest is the frame (link header and IPv4 packet), its frame length as received.
#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"
#include "routing/FakeRouter.h"
#include "routing/FragIPEx.h"
#include "routing/PacketTooBig.h"
#include "routing/RouteProbe.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every piece of a split fits the MTU, holds a valid header checksum and never starts at 1..179 bytes.
void checkPieces(_ETH_REQUEST** pieces, int count, uint16_t mtu) {
    for (int i = 0; i < count; ++i) {
        const std::size_t total = GetIpTotalLength(pieces[i]);
        const uint16_t offset = GetFragmentOffset(pieces[i]);
        const bool split = count > 1;  // a single piece is the packet as it came
        if (split && (total > mtu || (offset > 0 && offset <= FRAG_IP_ATTACK_OFFSET_LIMIT) ||
                      get_crc16_cksum(RequestPacket(pieces[i]), GetIpHeaderLength(pieces[i])) != 0 ||
                      pieces[i]->frame->frameLength != total + ETH_HEADER_SIZE)) {
            std::abort();
        }
        ReleaseRequest(pieces[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FakeRouter router(64);
    if (size < 3 + ETH_HEADER_SIZE + 20 || size - 3 > ETH_FRAME_AREA) {
        return 0;
    }
    const uint16_t mtu = static_cast<uint16_t>((data[0] << 8) | data[1]);
    const bool shaped = (data[2] & 1) != 0;
    _ETH_REQUEST* request = MakeEmptyRequest(1);
    uint8_t* frame = request->frame->frame;
    std::memcpy(frame, data + 3, size - 3);
    request->frame->frameLength = static_cast<uint32_t>(size - 3);
    if (shaped) {
        const std::size_t total = size - 3 - ETH_HEADER_SIZE;
        frame[12] = 0x08;
        frame[13] = 0x00;
        frame[14] = static_cast<uint8_t>(0x40 | (frame[14] & 0x0F));
        frame[16] = static_cast<uint8_t>(total >> 8);
        frame[17] = static_cast<uint8_t>(total);
    }

    const std::vector<uint32_t> hosts = {0x0100000A};
    if (IsRouteReply(request, hosts) && !IsRouteReplyFrag(request, hosts) && RequestCapturedLength(request) >= 20) {
        router.learnFromProbe(request);
    }
    const uint32_t announced = getMtuFromPacketTooBig(request);
    const uint32_t quotedDst = getDstAddrFromPacketTooBig(request);
    if (announced != PACKET_TOO_BIG_NONE && quotedDst != PACKET_TOO_BIG_NONE) {
        router.updateRoute(quotedDst, static_cast<uint16_t>(announced));
    }
    router.applyRouteOnPacket(request, quotedDst);

    _ETH_REQUEST* answer = MakePacketTooBig(request, 0x0100000A, 0, mtu);
    const bool ipv4 = frame[12] == 0x08 && frame[13] == 0x00;
    if (answer != nullptr && ipv4 && getMtuFromPacketTooBig(answer) != mtu) {
        std::abort();
    }
    ReleaseRequest(answer);

    _ETH_REQUEST* pieces[FRAG_IP_MAX_PIECES] = {};
    const int count = FragIPEx(request, pieces, mtu);
    checkPieces(pieces, count, mtu);
    ReleaseRequest(request);
    return 0;
}
