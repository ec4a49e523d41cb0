#include "packet/TunnelRecognizer.h"

#include "packet/EthRequest.h"
#include "packet/PacketFormat.h"

uint16_t PROT_PORT[2] = {17, 0};

bool IsPRAXed(const _ETH_REQUEST* request, const CPacketFormat* format) {
    if (request == nullptr || request->frame == nullptr || format == nullptr ||
        format->linkType != ETH_TYPE_IPV4 || format->ip.protocol != PROT_PORT[0]) {
        return false;
    }
    const uint16_t port =
        request->frame->marker == ETH_MARKER_ROUTED ? format->ip.srcPort : format->ip.dstPort;
    if (port != PROT_PORT[1]) {
        return false;
    }
    const std::size_t typeOffset = GetIpHeaderLength(request) + 8;
    if (typeOffset >= GetIpTotalLength(request) || typeOffset >= RequestCapturedLength(request)) {
        return false;
    }
    return (RequestPacket(request)[typeOffset] & 0xFD) == 1;
}
