// One policy item as advanced and wizard policies deliver it.
#pragma once

#include "tunnel/SecurityAssociation.h"

#include <cstdint>

// Addresses, masks, ports, the expected tunnel peer and the virtual address are numeric
// (a.b.c.d is a<<24 | b<<16 | c<<8 | d) until ConvertGSPADItem turns them to network order.
struct GSPADItem {
    uint32_t direction;  // 0 inbound, 1 outbound, 2 both
    uint32_t srcAddr;
    uint32_t srcMask;
    uint32_t dstAddr;
    uint32_t dstMask;
    uint32_t protocol;  // low byte
    uint32_t srcPortFrom;  // low 16 bits
    uint32_t dstPortFrom;
    uint32_t srcPortTo;
    uint32_t dstPortTo;
    uint32_t algorithm;  // 0 forward, 0xFFFFFFFF reject, else hash id << 16 | cipher id
    uint32_t outerSrcAddr;
    uint32_t outerDstAddr;
    uint8_t outerDstMode;  // 0 the host's address, 1 the address field, other none
    uint8_t outerSrcMode;
    uint8_t dstMode;  // 0 the host's addresses, 1 any, 2 address and mask
    uint8_t srcMode;
    unsigned char cipherKey[PRAX_KEY_BYTES];
    unsigned char hashKey[PRAX_KEY_BYTES];
    uint32_t spi;  // not converted
    uint32_t expectedPeer;
    uint32_t virtualAddr;
    uint8_t compression;
    uint8_t srcRange;
    uint8_t dstRange;
};

// Numeric to network order: addresses, masks, port bounds (as 16-bit ports), expected peer
// and virtual address.
void ConvertGSPADItem(GSPADItem& item);
