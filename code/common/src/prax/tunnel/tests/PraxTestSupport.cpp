/*
 * Makes IPv4 packets that are repeatable for a given seed and moves them into and out of Ethernet
 * requests for the tunnel tests. A request from makeRequest belongs to the caller, who releases it
 * after packetOf has copied the result.
 */
#include "tunnel/tests/PraxTestSupport.h"

#include "packet/PacketChecksum.h"

namespace praxtest {

// The length must be at least 20, since the header is written without a check.
Bytes makeIpPacket(std::size_t length, uint8_t protocol, uint32_t seed, bool compressible) {
    Bytes p(length, 0);
    p[0] = 0x45;
    p[2] = static_cast<uint8_t>(length >> 8);
    p[3] = static_cast<uint8_t>(length);
    p[4] = static_cast<uint8_t>(seed);
    p[8] = 64;
    p[9] = protocol;
    const uint32_t src = addr("10.1.2.3");
    const uint32_t dst = addr("10.9.8.7");
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    static const char kText[] = "GET /index.html HTTP/1.1\r\nHost: example.test\r\n";
    // The + 1 keeps seed 0 from giving a zero state, from which the xorshift steps below would
    // produce nothing but zeros.
    uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 20; i < length; ++i) {
        if (compressible) {
            p[i] = static_cast<uint8_t>(kText[(i + seed) % (sizeof kText - 1)]);
        } else {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            p[i] = static_cast<uint8_t>(x);
        }
    }
    const uint16_t sum = get_crc16_cksum(p.data(), 20);
    std::memcpy(&p[10], &sum, 2);
    return p;
}

_ETH_REQUEST* makeRequest(const Bytes& packet) {
    _ETH_REQUEST* request = MakeEmptyRequest(7);
    uint8_t* frame = request->frame->frame;
    frame[12] = 0x08;
    frame[13] = 0x00;
    // A packet longer than the frame's area is cut, not refused.
    const std::size_t n = packet.size() < ETH_PACKET_AREA ? packet.size() : ETH_PACKET_AREA;
    std::memcpy(frame + ETH_HEADER_SIZE, packet.data(), n);
    request->frame->frameLength = static_cast<uint32_t>(n + ETH_HEADER_SIZE);
    return request;
}

Bytes packetOf(const _ETH_REQUEST* request) {
    const uint8_t* p = RequestPacket(request);
    return Bytes(p, p + RequestCapturedLength(request));
}

}  // namespace praxtest
