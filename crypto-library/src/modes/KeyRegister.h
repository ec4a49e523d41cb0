// The 128-bit key-selection register that draws key-store bytes for the RAZ mode.
#ifndef CRYPTO_KEY_REGISTER_H
#define CRYPTO_KEY_REGISTER_H

#include <cstddef>
#include <cstdint>

#include "CryptoLibrary.h"
#include "ZelkConstants.h"

namespace crlib {

// Tap constant c0..c3 (c3 most significant).
using zelk::kRegisterTaps;

// One step: shift right by one; when the bit shifted out is 1 the register is first
// XORed with the taps and the top bit is set afterwards.
void clockRegister(uint32_t w[4]);

// Seed of 16 bytes (words little-endian); refuses an all-zero seed.
bool seedRegister(uint32_t w[4], const unsigned char seed[CRYPTO_SEED_SIZE]);
void registerBytes(const uint32_t w[4], unsigned char out[CRYPTO_SEED_SIZE]);

// Draws count key-store bytes: per byte one clock, then the byte at w0 mod size.
// False when the context has no key store.
bool drawKeyStore(CryptoContext* ctx, unsigned char* out, size_t count);

}  // namespace crlib

#endif
