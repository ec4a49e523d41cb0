// Recognition of the service's own tunnel datagrams.
#pragma once

#include <cstdint>

class CPacketFormat;
struct _ETH_REQUEST;

// [0]: IP protocol of the tunnel (17); [1]: tunnel port as stored in network order plus the
// dynamic port offset. Set at every start of the service.
extern uint16_t PROT_PORT[2];

// A tunnel port as stored (network order) with the dynamic port offset added to that stored
// value, modulo 65,536: the port the datagrams carry, still in network order.
inline uint16_t tunnelPortWithOffset(uint16_t stored, uint16_t offset) {
    return static_cast<uint16_t>(stored + offset);
}

// A UDP datagram on the tunnel port (the source port for a routed packet, else the
// destination port) whose first payload byte is tunnel type 1 or 3.
bool IsPRAXed(const _ETH_REQUEST* request, const CPacketFormat* format);
