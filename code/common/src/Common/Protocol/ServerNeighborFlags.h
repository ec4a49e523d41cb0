#pragma once

#include <cstdint>

namespace quilox {

// The 16-bit flags word of a stored server of a zone: bits 0-3 the entry's version,
// bits 4-6 the zone number, bit 7 set, bits 8-14 the weight, bit 15 clear. Wider values
// keep their low bits (a weight of 200 is stored as 72).
class ServerNeighborFlags {
public:
    static constexpr std::uint16_t MARK = 0x0080;

    static constexpr std::uint16_t pack(std::uint32_t version, std::uint32_t zone, std::uint32_t weight) {
        return static_cast<std::uint16_t>((version & 0x0Fu) | ((zone & 0x07u) << 4) | MARK | ((weight & 0x7Fu) << 8));
    }
    static constexpr std::uint8_t version(std::uint16_t flags) { return flags & 0x0Fu; }
    static constexpr std::uint8_t zone(std::uint16_t flags) { return (flags >> 4) & 0x07u; }
    static constexpr std::uint8_t weight(std::uint16_t flags) { return (flags >> 8) & 0x7Fu; }
};

}  // namespace quilox
