// ICMP fragmentation-needed messages (type 3, code 4): the service's own answer to a packet
// that is too big, and what such a message says.
#pragma once

#include <cstddef>
#include <cstdint>

struct _ETH_REQUEST;

constexpr uint32_t PACKET_TOO_BIG_NONE = 0xFFFFFFFF;
// Frame of the answer to a packet without IP options: link header, IP header, ICMP header
// and the quoted 28 bytes.
constexpr std::size_t PACKET_TOO_BIG_FRAME = 70;

// A new request (marker: generated) with the big packet's capture handle, interface word and
// link header (hardware addresses exchanged), carrying ICMP 3/4 from `source` to
// `destination` (network order; 0: the big packet's source) announcing `mtu` (host order).
// It quotes the big packet's IP header and the first 8 bytes after it (28 bytes for a header
// without options). Null when the big packet is not IPv4 or memory is short.
_ETH_REQUEST* MakePacketTooBig(const _ETH_REQUEST* bigPacket, uint32_t source, uint32_t destination, uint16_t mtu);

// From an ICMP 3/4 message: the announced next-hop MTU (host order), and the destination of
// the quoted packet (network order); PACKET_TOO_BIG_NONE for any other packet.
uint32_t getMtuFromPacketTooBig(const _ETH_REQUEST* request);
uint32_t getDstAddrFromPacketTooBig(const _ETH_REQUEST* request);
