/*
 * Steps a 128-bit shift register held in four 32-bit words, lowest word first, and uses it to pick
 * bytes from a context's key store. Seeding loads the register and clocks it; each drawn byte then
 * clocks it once more, so the result depends on the seed and on the number of draws so far.
 */
#include "modes/KeyRegister.h"

namespace crlib {

void clockRegister(uint32_t w[4]) {
    const bool out = (w[0] & 1u) != 0;
    uint32_t x[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = out ? (w[k] ^ kRegisterTaps[k]) : w[k];
    }
    // Each word takes the lowest bit of the next higher word as its top bit.
    w[0] = (x[0] >> 1) | ((x[1] & 1u) << 31);
    w[1] = (x[1] >> 1) | ((x[2] & 1u) << 31);
    w[2] = (x[2] >> 1) | ((x[3] & 1u) << 31);
    w[3] = (x[3] >> 1) | (out ? 0x80000000u : 0u);
}

bool seedRegister(uint32_t w[4], const unsigned char seed[CRYPTO_SEED_SIZE]) {
    uint32_t v[4];
    bool zero = true;
    for (int k = 0; k < 4; ++k) {
        const unsigned char* b = seed + 4 * k;
        v[k] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        zero = zero && v[k] == 0;
    }
    // A zero register would stay zero under every clock. On refusal w keeps its former contents.
    if (zero) {
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        w[k] = v[k];
    }
    for (int i = 0; i < 128; ++i) {
        clockRegister(w);
    }
    return true;
}

void registerBytes(const uint32_t w[4], unsigned char out[CRYPTO_SEED_SIZE]) {
    for (int k = 0; k < 4; ++k) {
        for (int b = 0; b < 4; ++b) {
            out[4 * k + b] = static_cast<unsigned char>(w[k] >> (8 * b));
        }
    }
}

bool drawKeyStore(CryptoContext* ctx, unsigned char* out, size_t count) {
    if (ctx->key_store == nullptr || ctx->key_store_size == 0) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        clockRegister(ctx->lfsr);
        // The size check above also prevents a modulo by zero. With a size of 4096, a low word of
        // 5000 picks byte 904.
        out[i] = ctx->key_store[ctx->lfsr[0] % ctx->key_store_size];
    }
    return true;
}

}  // namespace crlib
