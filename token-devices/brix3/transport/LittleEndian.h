/*
 * Stores and loads 32-bit values low byte first, whatever the host's byte order: 0x01020304
 * becomes 04 03 02 01.
 */
#pragma once

#include <cstdint>

namespace Brix3 {

inline void putLe32(unsigned char* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Widening each byte before the shift keeps a high top byte out of a signed int.
inline std::uint32_t getLe32(const unsigned char* in)
{
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8
           | static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

} // namespace Brix3
