// Byte-order reversal of 32-bit words.
#ifndef CRYPTO_MIRROR_BYTES_H
#define CRYPTO_MIRROR_BYTES_H

#include <cstdint>

extern "C" {
uint32_t MirrorBytes(uint32_t value);
uint32_t MirrorBytes32(uint32_t value);
}

#endif
