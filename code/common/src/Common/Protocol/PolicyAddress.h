#pragma once

#include "System/ByteOrder.h"

#include <cstdint>
#include <string>

namespace quilox {

// The two IPv4 number forms of the policy messages:
//   network-order address: first octet in the least significant byte (ByteOrder::Network),
//                          10.1.2.3 is 50462986 (0x0302010A);
//   numeric address:       first octet in the most significant byte (ByteOrder::Host),
//                          10.1.2.3 is 167838211 (0x0A010203).
// Ports travel as uint32 of which only the low 16 bits count.
class PolicyAddress {
public:
    static constexpr std::uint32_t UNPARSABLE = 0xFFFFFFFFu;

    static constexpr std::uint32_t toNumeric(std::uint32_t networkOrder) { return __builtin_bswap32(networkOrder); }
    static constexpr std::uint32_t toNetworkOrder(std::uint32_t numeric) { return __builtin_bswap32(numeric); }
    static constexpr std::uint16_t port(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }

    // A dotted quad (four decimal octets 0-255) in the given order; UNPARSABLE for any
    // other text.
    static std::uint32_t fromText(const std::string& text, ByteOrder order);
    static std::string toText(std::uint32_t address, ByteOrder order);
};

}  // namespace quilox
