// Byte-order swaps of numbers and of the outer IPv4 and UDP header records.
#pragma once

#include <cstdint>

struct S_IPHEADER {
    uint8_t versionIhl;
    uint8_t tos;
    uint16_t totalLength;
    uint16_t identification;
    uint16_t fragment;
    uint8_t ttl;
    uint8_t protocol;
    uint16_t checksum;
    uint32_t srcAddr;
    uint32_t dstAddr;
};
static_assert(sizeof(S_IPHEADER) == 20, "IPv4 header record is 20 bytes");

struct S_UDPHEADER {
    uint16_t srcPort;
    uint16_t dstPort;
    uint16_t length;
    uint16_t checksum;
};
static_assert(sizeof(S_UDPHEADER) == 8, "UDP header record is 8 bytes");

inline uint16_t Be2Le(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}
inline uint32_t Be2Le(uint32_t value) {
    return __builtin_bswap32(value);
}
inline void Be2Le(uint16_t* value) {
    *value = Be2Le(*value);
}
inline void Be2Le(uint32_t* value) {
    *value = Be2Le(*value);
}
inline void Be2Le(S_IPHEADER* header) {
    Be2Le(&header->totalLength);
    Be2Le(&header->identification);
    Be2Le(&header->fragment);
    Be2Le(&header->checksum);
    Be2Le(&header->srcAddr);
    Be2Le(&header->dstAddr);
}
inline S_IPHEADER Be2Le(S_IPHEADER header) {
    Be2Le(&header);
    return header;
}
inline void Be2Le(S_UDPHEADER* header) {
    Be2Le(&header->srcPort);
    Be2Le(&header->dstPort);
    Be2Le(&header->length);
    Be2Le(&header->checksum);
}
inline S_UDPHEADER Be2Le(S_UDPHEADER header) {
    Be2Le(&header);
    return header;
}
