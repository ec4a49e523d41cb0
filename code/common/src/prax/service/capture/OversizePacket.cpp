/*
 * Accepts an oversize IPv4 packet only when the policy lookup reports a forward match for its
 * addresses.
 */
#include "service/capture/OversizePacket.h"

#include <cstring>

OversizeVerdict decideOversizePacket(const uint8_t* packet, std::size_t length, const PacketPolicyLookup& policy) {
    // 20 bytes is the shortest IPv4 header, so the address reads at offsets 12 and 16 stay inside
    // the packet.
    if (packet == nullptr || length < 20 || (packet[0] >> 4) != 4) {
        return OversizeVerdict::Drop;
    }
    uint32_t source = 0;
    uint32_t destination = 0;
    std::memcpy(&source, packet + 12, 4);
    std::memcpy(&destination, packet + 16, 4);
    return policy.lookup(source, destination) == PacketPolicyLookup::Match::Forward ? OversizeVerdict::Accept
                                                                                     : OversizeVerdict::Drop;
}
