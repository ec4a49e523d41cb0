// Zelk128: 128-bit block, 128-bit key, 80 round-key words.
#ifndef ZELK128_H
#define ZELK128_H

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kZelk128RoundKeyWords = 80;
inline constexpr std::size_t kZelk128ContextBytes = kZelk128RoundKeyWords * sizeof(uint32_t);

// Fills roundKeys[0..79] from 16 key bytes.
void zelk128set_key(const uint8_t* key, uint32_t* roundKeys);
// One 16-byte block; the input is read completely first, so in and out may be the same.
void zelk128encrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out);
void zelk128decrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out);

#endif  // ZELK128_H
