#include "packet/PacketFormat.h"

#include "packet/EthRequest.h"

#include <cstring>

namespace {

uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

template <typename T>
T copyRaw(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

constexpr std::size_t kArpSize = 28;

}  // namespace

bool CPacketFormat::CheckAndFill(const _ETH_REQUEST* request) {
    if (request == nullptr || request->frame == nullptr) {
        return false;
    }
    const _ETH_FRAME* frame = request->frame;
    if (frame->frameLength < ETH_HEADER_SIZE || frame->frameLength > ETH_FRAME_AREA) {
        return false;
    }
    std::memcpy(linkHeader, frame->frame, sizeof linkHeader);
    captured = frame->marker != ETH_MARKER_ROUTED;
    linkType = read16(frame->frame + 12);

    const uint8_t* packet = RequestPacket(request);
    const std::size_t captured_length = RequestCapturedLength(request);
    if (linkType == ETH_TYPE_IPV4) {
        const uint32_t patAddr = ip.patAddr;  // set by the caller before a re-parse
        ip = CPacketIpv4();
        ip.patAddr = patAddr;
        if (captured_length < 20) {
            return false;
        }
        const uint8_t versionIhl = packet[0];
        const uint16_t totalLength = read16(packet + 2);
        const std::size_t headerLength = static_cast<std::size_t>(versionIhl & 0x0F) * 4;
        if (versionIhl < 0x45 || versionIhl > 0x4F || totalLength < 20 || totalLength > 1500 ||
            totalLength > captured_length || headerLength > totalLength) {
            return false;
        }
        ip.versionIhl = versionIhl;
        ip.tos = packet[1];
        ip.totalLength = totalLength;
        ip.identification = read16(packet + 4);
        ip.fragment = copyRaw<uint16_t>(packet + 6);
        ip.ttl = packet[8];
        ip.protocol = packet[9];
        ip.checksum = copyRaw<uint16_t>(packet + 10);
        ip.srcAddr = copyRaw<uint32_t>(packet + 12);
        ip.dstAddr = copyRaw<uint32_t>(packet + 16);
        if (ip.protocol == 6 || ip.protocol == 17) {
            const bool firstFragment = (read16(packet + 6) & 0x1FFF) == 0;
            const std::size_t transportHeader = ip.protocol == 6 ? 20 : 8;
            if (firstFragment && headerLength + transportHeader > totalLength) {
                return false;
            }
            if (headerLength + 4 <= totalLength) {
                ip.srcPort = copyRaw<uint16_t>(packet + headerLength);
                ip.dstPort = copyRaw<uint16_t>(packet + headerLength + 2);
            }
        }
        return true;
    }
    if (linkType == ETH_TYPE_ARP) {
        arp = CPacketArp();
        if (captured_length < kArpSize) {
            return false;
        }
        arp.hardwareType = copyRaw<uint16_t>(packet);
        arp.protocolType = copyRaw<uint16_t>(packet + 2);
        arp.hardwareLength = packet[4];
        arp.protocolLength = packet[5];
        arp.operation = copyRaw<uint16_t>(packet + 6);
        std::memcpy(arp.senderHardware, packet + 8, 6);
        arp.senderAddr = copyRaw<uint32_t>(packet + 14);
        std::memcpy(arp.targetHardware, packet + 18, 6);
        arp.targetAddr = copyRaw<uint32_t>(packet + 24);
        return true;
    }
    return true;
}
