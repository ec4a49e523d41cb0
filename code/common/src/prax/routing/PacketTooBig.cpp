#include "routing/PacketTooBig.h"

#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kIcmp = 1;
constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kQuotedData = 8;

// The ICMP message of a 3/4 packet, or null; `length` gets its size as received.
const uint8_t* tooBigMessage(const _ETH_REQUEST* request, std::size_t& length) {
    if (request == nullptr || request->frame == nullptr) {
        return nullptr;
    }
    const uint8_t* frame = request->frame->frame;
    const std::size_t captured = RequestCapturedLength(request);
    if (frame[12] != 0x08 || frame[13] != 0x00 || captured < 20) {
        return nullptr;
    }
    const uint8_t* ip = RequestPacket(request);
    const std::size_t header = GetIpHeaderLength(request);
    const std::size_t total = std::min<std::size_t>(GetIpTotalLength(request), captured);
    if ((ip[0] >> 4) != 4 || header < 20 || ip[9] != kIcmp || GetFragmentOffset(request) != 0 ||
        header + kIcmpHeader > total) {
        return nullptr;
    }
    const uint8_t* icmp = ip + header;
    if (icmp[0] != 3 || icmp[1] != 4) {
        return nullptr;
    }
    length = total - header;
    return icmp;
}

}  // namespace

_ETH_REQUEST* MakePacketTooBig(const _ETH_REQUEST* bigPacket, uint32_t source, uint32_t destination, uint16_t mtu) {
    if (bigPacket == nullptr || bigPacket->frame == nullptr) {
        return nullptr;
    }
    const std::size_t captured = RequestCapturedLength(bigPacket);
    const uint8_t* big = RequestPacket(bigPacket);
    if (captured < 20 || (big[0] >> 4) != 4) {
        return nullptr;
    }
    const std::size_t quoted =
        std::min({GetIpHeaderLength(bigPacket) + kQuotedData, captured, std::size_t{GetIpTotalLength(bigPacket)}});

    _ETH_REQUEST* answer = MakeEmptyRequest(bigPacket->packetId);
    if (answer == nullptr) {
        return nullptr;
    }
    _ETH_FRAME* frame = answer->frame;
    frame->marker = ETH_MARKER_GENERATED;
    frame->interfaceWord = bigPacket->frame->interfaceWord;
    const uint8_t* link = bigPacket->frame->frame;
    std::memcpy(frame->frame, link + 6, 6);
    std::memcpy(frame->frame + 6, link, 6);
    std::memcpy(frame->frame + 12, link + 12, 2);

    const std::size_t total = 20 + kIcmpHeader + quoted;
    frame->frameLength = static_cast<uint32_t>(ETH_HEADER_SIZE + total);
    uint8_t* ip = RequestPacket(answer);
    ip[0] = 0x45;
    ip[2] = static_cast<uint8_t>(total >> 8);
    ip[3] = static_cast<uint8_t>(total);
    ip[8] = 128;
    ip[9] = kIcmp;
    if (destination == 0) {
        std::memcpy(&destination, big + 12, sizeof destination);
    }
    std::memcpy(ip + 12, &source, sizeof source);
    std::memcpy(ip + 16, &destination, sizeof destination);
    RecomputeIpChecksum(answer);

    uint8_t* icmp = ip + 20;
    icmp[0] = 3;
    icmp[1] = 4;
    icmp[6] = static_cast<uint8_t>(mtu >> 8);
    icmp[7] = static_cast<uint8_t>(mtu);
    std::memcpy(icmp + kIcmpHeader, big, quoted);
    const uint16_t sum = get_crc16_cksum(icmp, kIcmpHeader + quoted);
    std::memcpy(icmp + 2, &sum, sizeof sum);
    return answer;
}

uint32_t getMtuFromPacketTooBig(const _ETH_REQUEST* request) {
    std::size_t length = 0;
    const uint8_t* icmp = tooBigMessage(request, length);
    if (icmp == nullptr) {
        return PACKET_TOO_BIG_NONE;
    }
    return static_cast<uint32_t>((icmp[6] << 8) | icmp[7]);
}

uint32_t getDstAddrFromPacketTooBig(const _ETH_REQUEST* request) {
    std::size_t length = 0;
    const uint8_t* icmp = tooBigMessage(request, length);
    if (icmp == nullptr || length < kIcmpHeader + 20) {
        return PACKET_TOO_BIG_NONE;
    }
    uint32_t address = 0;
    std::memcpy(&address, icmp + kIcmpHeader + 16, sizeof address);
    return address;
}
