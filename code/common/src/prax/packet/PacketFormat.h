// Parsed view of one packet.
#pragma once

#include <cstdint>

struct _ETH_REQUEST;

constexpr uint16_t ETH_TYPE_IPV4 = 0x0800;
constexpr uint16_t ETH_TYPE_ARP = 0x0806;

// IPv4 header fields. Lengths and identification are in host order; the flags/fragment
// word, addresses and ports stay in network order as they stand in the packet.
struct CPacketIpv4 {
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
    uint16_t srcPort;  // TCP and UDP only, else 0
    uint16_t dstPort;
    uint32_t tunnelPeerAddr;  // outer source of a decapsulated packet
    uint16_t tunnelPeerPort;
    uint32_t userId;
    uint32_t patAddr;
};

// ARP header fields in network order.
struct CPacketArp {
    uint16_t hardwareType;
    uint16_t protocolType;
    uint8_t hardwareLength;
    uint8_t protocolLength;
    uint16_t operation;
    uint8_t senderHardware[6];
    uint32_t senderAddr;
    uint8_t targetHardware[6];
    uint32_t targetAddr;
};

class CPacketFormat {
public:
    uint8_t linkHeader[14] = {};
    bool captured = false;  // marker other than routed
    uint16_t linkType = 0;  // host order
    union {
        CPacketIpv4 ip;
        CPacketArp arp;
    };

    CPacketFormat() : ip() {}

    // Parses the request. IPv4 packets must have a version/IHL byte of 0x45 to 0x4F, a total
    // length of 20 to 1500 that the frame holds and that holds the header, and, unless they
    // are non-first fragments, a whole TCP or UDP header.
    bool CheckAndFill(const _ETH_REQUEST* request);
};
