// Zelk2 computed on row words, with no 32-bit lookup tables. Row r_i packs bytes i, i+4, i+8 and
// i+12 of a block little-endian (the byte of column word w0 lowest).
#ifndef ZELK2_COMPACT_H
#define ZELK2_COMPACT_H

#include <cstddef>
#include <cstdint>

namespace zelk {

inline constexpr std::size_t kZelk2CompactKeyWords = 60;     // rk0..rk14 in row form
inline constexpr std::size_t kZelk2CompactContextBytes = 256;  // words 60..63 are spare

// Builds rk0..rk14 in row form from 32 key bytes.
void zelk2CompactSetKey(uint32_t* roundKeys, const uint8_t* key);
// One 16-byte block; the input is read completely before the output is written.
void zelk2CompactEncrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out);
void zelk2CompactDecrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out);

}  // namespace zelk

#endif  // ZELK2_COMPACT_H
