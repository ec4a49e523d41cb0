/*
 * Writes the outer IPv4 and UDP headers in front of a payload, which is first moved behind the
 * header unless it already stands there. Since the move comes before any header byte is written
 * and tolerates overlap, payload and output may share one buffer. Calls share nothing but the
 * atomic identification counter.
 */
#include "tunnel/TunnelHeaders.h"

#include "packet/PacketChecksum.h"
#include "packet/PraxError.h"

#include <cstring>

std::atomic<uint16_t> PRAX_IP_IDENTIFICATION{0};

uint16_t NextIpIdentification() {
    uint16_t value = PRAX_IP_IDENTIFICATION.fetch_add(1, std::memory_order_relaxed);
    // The 16-bit counter wraps, so a drawn 0 is dropped and the next number taken: 65535 is
    // followed by 1.
    if (value == 0) {
        value = PRAX_IP_IDENTIFICATION.fetch_add(1, std::memory_order_relaxed);
    }
    return value;
}

namespace {

void put16(uint8_t* p, std::size_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void placeAfter(uint8_t* out, std::size_t header, const uint8_t* data, std::size_t length) {
    if (data != out + header && length != 0) {
        std::memmove(out + header, data, length);
    }
}

}  // namespace

int GenIPHeader(const S_IPPARAM* ip, const uint8_t* datagram, std::size_t datagramLength, uint8_t* out) {
    if (datagramLength > PRAX_MAX_IP_PAYLOAD) {
        return PRAX_INVALID_IP_LENGTH;
    }
    placeAfter(out, PRAX_IP_HEADER, datagram, datagramLength);
    out[0] = 0x45;
    out[1] = 0;
    put16(out + 2, datagramLength + PRAX_IP_HEADER);
    put16(out + 4, NextIpIdentification());
    out[6] = 0x40;  // don't fragment
    out[7] = 0;
    out[8] = 128;
    out[9] = 17;
    // The checksum field has to be zero while the header is summed.
    out[10] = 0;
    out[11] = 0;
    std::memcpy(out + 12, &ip->srcAddr, 4);
    std::memcpy(out + 16, &ip->dstAddr, 4);
    const uint16_t checksum = get_crc16_cksum(out, PRAX_IP_HEADER);
    std::memcpy(out + 10, &checksum, 2);
    return 0;
}

int GenUDPHeader(const S_UDPPARAM* udp, const uint8_t* payload, std::size_t payloadLength, uint8_t* out) {
    if (payloadLength > PRAX_MAX_UDP_PAYLOAD) {
        return PRAX_INVALID_UDP_LENGTH;
    }
    placeAfter(out, PRAX_UDP_HEADER, payload, payloadLength);
    std::memcpy(out, &udp->srcPort, 2);
    std::memcpy(out + 2, &udp->dstPort, 2);
    put16(out + 4, payloadLength + PRAX_UDP_HEADER);
    // Over IPv4 a zero UDP checksum tells the receiver that none was computed.
    out[6] = 0;
    out[7] = 0;
    return 0;
}
