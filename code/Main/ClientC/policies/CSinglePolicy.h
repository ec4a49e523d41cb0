#pragma once

#include <cstdint>

#include "Protocol/KeySlot.h"

namespace quilox
{
// One server access policy with its keys, as the login assembles it before it goes to the tunnel
// service. Addresses in network order; the keys are 64-byte slots, zero-filled behind the key
// and wiped when the record goes.
struct CSinglePolicy
{
    std::uint32_t serverIp = 0;
    // All ones: a single host; in IP range mode the last address of the range.
    std::uint32_t serverSubnetMask = 0;
    std::uint8_t protocol = 0;
    KeySlot inputHashKey;
    KeySlot inputEncryptionKey;
    KeySlot outputHashKey;
    KeySlot outputEncryptionKey;
    std::uint32_t firstSpi = 0;
    // A start port whose low 16 bits are 0xFFFF marks a complement policy.
    std::uint32_t startPort = 0;
    std::uint32_t endPort = 0;
    std::uint32_t actionType = 0;
    std::uint8_t compressionStatus = 0;
    std::uint8_t ipRangeMode = 0;
    std::uint32_t gatewayAccessIp = 0;
    std::uint16_t gatewayAccessPort = 0;
    // Whether the key message named this policy.
    bool keysReceived = false;
};
} // namespace quilox
