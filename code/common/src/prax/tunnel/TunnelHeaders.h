// Outer IPv4 and UDP headers of tunnel datagrams.
#pragma once

#include "tunnel/SecurityAssociation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr std::size_t PRAX_IP_HEADER = 20;
constexpr std::size_t PRAX_UDP_HEADER = 8;
constexpr std::size_t PRAX_MAX_UDP_PAYLOAD = 65527;
constexpr std::size_t PRAX_MAX_IP_PAYLOAD = 65515;

// Identification of the next outer IPv4 header, shared by all workers; 0 is never sent.
extern std::atomic<uint16_t> PRAX_IP_IDENTIFICATION;
uint16_t NextIpIdentification();

// Writes a 20-byte header to `out` and the datagram after it (which may already stand
// there). 0, or 12 for a datagram too long for IPv4.
int GenIPHeader(const S_IPPARAM* ip, const uint8_t* datagram, std::size_t datagramLength, uint8_t* out);
// Writes an 8-byte header to `out` and the payload after it. 0, or 13 for a payload too long.
int GenUDPHeader(const S_UDPPARAM* udp, const uint8_t* payload, std::size_t payloadLength, uint8_t* out);
