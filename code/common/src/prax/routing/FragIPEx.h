// Splitting an IPv4 packet into fragments that fit an MTU.
#pragma once

#include "packet/PraxError.h"

#include <cstddef>
#include <cstdint>

struct _ETH_REQUEST;

// Most pieces a packet of at most 1,500 bytes gives (60-byte headers, MTU 200).
constexpr std::size_t FRAG_IP_MAX_PIECES = 11;
// Results besides a piece count.
constexpr int FRAG_IP_MTU_TOO_SMALL = -1;  // the MTU leaves too little room for the pieces
constexpr int FRAG_IP_CANNOT_SPLIT = -2;   // malformed header or options, or memory short
// Fragment offsets (bytes) from 1 to this one are refused by the receivers as an attack.
constexpr uint16_t FRAG_IP_ATTACK_OFFSET_LIMIT = 179;

// `pieces` holds FRAG_IP_MAX_PIECES pointers. A packet that fits the MTU moves into
// pieces[0] (the caller's pointer becomes null) and gives 1. Otherwise it is cut into pieces
// of at most `mtu` bytes: the first keeps the whole header, the later ones keep only the
// options whose copy flag is set; each piece's fragment offset continues the packet's own,
// more-fragments is set on all but the last (which keeps the packet's own flag), and the
// header checksum is recomputed. The packet is then freed (its verdict is the pieces') and
// the count is returned. MTUs below 200, and MTUs that would put a fragment at an offset
// of 1 to 179 bytes, give FRAG_IP_MTU_TOO_SMALL; a packet that cannot be split (malformed
// header or options, or itself a fragment at 1 to 179 bytes) gives FRAG_IP_CANNOT_SPLIT. On
// failure the packet is left as it was.
int FragIPEx(_ETH_REQUEST*& packet, _ETH_REQUEST** pieces, uint16_t mtu);

// The packet-path code of a failed FragIPEx result.
E_PRAX_ERROR FragIPExError(int result);
