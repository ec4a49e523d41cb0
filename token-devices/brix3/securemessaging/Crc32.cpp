/*
 * Computes the CRC register one byte at a time from a 256-entry table that is built on the first
 * call and shared by later ones.
 */
#include "securemessaging/Crc32.h"

#include <array>

namespace Brix3 {

namespace {

std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            // Eight shift steps per entry let the main loop handle a whole byte with one lookup.
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

} // namespace

std::uint32_t crc32Register(const unsigned char* data, std::size_t length)
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::array<std::uint32_t, 256> table = makeTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

} // namespace Brix3
