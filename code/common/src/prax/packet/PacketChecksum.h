// Internet checksums of IPv4 headers and TCP segments.
#pragma once

#include <cstddef>
#include <cstdint>

struct _ETH_REQUEST;

// Internet checksum: 16-bit words as stored, a trailing odd byte added as a value,
// carries folded in, complemented. The result is stored as it is returned.
uint16_t get_crc16_cksum(const void* words, std::size_t length);

// Recomputes the IP header checksum over the whole header (IHL * 4 bytes).
void RecomputeIpChecksum(_ETH_REQUEST* request);

// Recomputes the TCP checksum of an unfragmented segment over the pseudo-header and the
// whole segment. Packets whose TCP header is not inside the packet are left alone.
void AdjustTCPChecksum(_ETH_REQUEST* request);

// Updates a stored checksum for `length` bytes (even) changed from `before` to `after`.
uint16_t UpdateChecksum(uint16_t checksum, const void* before, const void* after, std::size_t length);
