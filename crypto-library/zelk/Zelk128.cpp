/*
 * Expands a 16-byte key into 80 words and encrypts or decrypts single 16-byte blocks with them.
 * Encryption runs a mixing phase, ten substitution rounds and then the inverse mixing phase under
 * other keys. Decryption therefore reuses the same two mixing functions with their keys exchanged
 * and runs the inverse substitution rounds from last to first. There is no shared mutable state;
 * callers own the round keys.
 */
#include "Zelk128.h"

#include "ZelkConstants.h"

#include <openssl/crypto.h>

namespace {

#define ZELK_INLINE inline __attribute__((always_inline))

using Group = uint32_t[4];

// Fold multiply: XOR of the high and low halves of the 64-bit product.
ZELK_INLINE uint32_t foldMultiply(uint32_t x, uint32_t y) {
    const uint64_t product = static_cast<uint64_t>(x) * y;
    return static_cast<uint32_t>(product >> 32) ^ static_cast<uint32_t>(product);
}

// Shifting a 32-bit value by 32 is undefined, and the data-dependent amount in mixRound can be 0,
// hence the separate case.
ZELK_INLINE uint32_t rol(uint32_t v, uint32_t s) { return s == 0 ? v : (v << s) | (v >> (32 - s)); }
ZELK_INLINE uint32_t ror(uint32_t v, uint32_t s) { return s == 0 ? v : (v >> s) | (v << (32 - s)); }

// Big-endian on any host: bytes 01 02 03 04 load as 0x01020304, and storeWord reverses it.
ZELK_INLINE uint32_t loadWord(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

ZELK_INLINE void storeWord(uint32_t w, uint8_t* p) {
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

// Substitutes every byte with table entries base..base+255 and transposes the 4x4 byte matrix
// (word r of the result gathers byte 3-r of each input word, the first word's byte on top).
ZELK_INLINE void substituteTransposed(const uint8_t* table, const Group in, Group out) {
    // Collecting in t first lets in and out be the same array. For r = 0 the shift is 24, so
    // out[0] is built from the top bytes of all four input words.
    uint32_t t[4];
    for (int r = 0; r < 4; ++r) {
        const int shift = 24 - 8 * r;
        t[r] = (static_cast<uint32_t>(table[(in[0] >> shift) & 0xffu]) << 24) |
               (static_cast<uint32_t>(table[(in[1] >> shift) & 0xffu]) << 16) |
               (static_cast<uint32_t>(table[(in[2] >> shift) & 0xffu]) << 8) |
               table[(in[3] >> shift) & 0xffu];
    }
    for (int r = 0; r < 4; ++r) {
        out[r] = t[r];
    }
}

// Substitution round Q_i with key words p.
ZELK_INLINE void substitutionRound(int i, Group x, const uint32_t* p) {
    Group t;
    substituteTransposed(zelk::SBox.data() + 256 * i, x, t);
    const uint32_t x0 = t[0] + p[0], x1 = t[1] + p[1], x2 = t[2] + p[2], x3 = t[3] + p[3];
    const uint32_t u = foldMultiply(p[0], x0 ^ x2);
    const uint32_t m = foldMultiply(p[3], (x1 ^ x3) + u);
    const uint32_t v = u + m;
    // x0 and x2 take the same v, and x1 and x3 the same m, so x0 ^ x2 and x1 ^ x3 survive this
    // step. The inverse depends on that. The two middle words also change places.
    x[0] = x0 ^ v;
    x[1] = x2 ^ v;
    x[2] = x1 ^ m;
    x[3] = x3 ^ m;
}

ZELK_INLINE void inverseSubstitutionRound(int i, Group x, const uint32_t* p) {
    // Because of that swap, x[0] ^ x[1] here is the forward round's x0 ^ x2, and x[2] ^ x[3] its
    // x1 ^ x3, so u and m come out the same.
    const uint32_t u = foldMultiply(p[0], x[0] ^ x[1]);
    const uint32_t m = foldMultiply(p[3], (x[2] ^ x[3]) + u);
    const uint32_t v = u + m;
    const Group t = {(x[0] ^ v) - p[0], (x[2] ^ m) - p[1], (x[1] ^ v) - p[2], (x[3] ^ m) - p[3]};
    substituteTransposed(zelk::InvSBox.data() + 256 * i, t, x);
}

// One mixing round on word j with keys A, B, C, D = k[0..3].
ZELK_INLINE void mixRound(Group w, int j, const uint32_t* k) {
    uint32_t& a = w[j];
    uint32_t& b = w[(j + 1) & 3];
    uint32_t& c = w[(j + 2) & 3];
    uint32_t& d = w[(j + 3) & 3];
    const uint32_t m = foldMultiply(a, k[0]);
    b ^= m;
    c ^= m;
    d ^= m;
    // The amount is taken from d after the XOR with m, and d is the one word that is not rotated.
    // The inverse can thus recover d and s before it touches the others.
    const uint32_t s = foldMultiply(d, k[3]) & 31u;
    a = rol(a, s) + k[0];
    b = rol(b, s) + k[1];
    c = rol(c, s) + k[2];
    d = d + k[3];
}

ZELK_INLINE void inverseMixRound(Group w, int j, const uint32_t* k) {
    uint32_t& a = w[j];
    uint32_t& b = w[(j + 1) & 3];
    uint32_t& c = w[(j + 2) & 3];
    uint32_t& d = w[(j + 3) & 3];
    d = d - k[3];
    const uint32_t s = foldMultiply(d, k[3]) & 31u;
    a = ror(a - k[0], s);
    b = ror(b - k[1], s);
    c = ror(c - k[2], s);
    // Needs the restored a, since the forward round computed m before rotating it.
    const uint32_t m = foldMultiply(a, k[0]);
    b ^= m;
    c ^= m;
    d ^= m;
}

// First phase E with 20 key words: whitening K0..K3, then rounds on w0, w1, w2, w3.
ZELK_INLINE void mixPhase(Group w, const uint32_t* k) {
    for (int j = 0; j < 4; ++j) {
        w[j] ^= k[j];
    }
    mixRound(w, 0, k + 4);
    mixRound(w, 1, k + 8);
    mixRound(w, 2, k + 12);
    mixRound(w, 3, k + 16);
}

ZELK_INLINE void inverseMixPhase(Group w, const uint32_t* k) {
    // Also serves as the last phase of encryption, where it is called with the keys from
    // lastPhaseKeys.
    inverseMixRound(w, 3, k + 16);
    inverseMixRound(w, 2, k + 12);
    inverseMixRound(w, 1, k + 8);
    inverseMixRound(w, 0, k + 4);
    for (int j = 0; j < 4; ++j) {
        w[j] ^= k[j];
    }
}

// The last phase's keys: L0..L3 = k76..k79, round r's keys k(72-4r)..k(75-4r).
ZELK_INLINE void lastPhaseKeys(const uint32_t* roundKeys, uint32_t* l) {
    for (int t = 0; t < 4; ++t) {
        l[t] = roundKeys[76 + t];
        for (int r = 0; r < 4; ++r) {
            // For r = 3 this copies k60..k63 to l[16..19], the group inverseMixPhase uses first.
            // It ends with l[0..3], so encryption consumes the key words in rising order up to
            // k79.
            l[4 + 4 * r + t] = roundKeys[72 - 4 * r + t];
        }
    }
}

ZELK_INLINE void loadGroup(const uint8_t* in, Group w) {
    for (int j = 0; j < 4; ++j) {
        w[j] = loadWord(in + 4 * j);
    }
}

ZELK_INLINE void storeGroup(const Group w, uint8_t* out) {
    for (int j = 0; j < 4; ++j) {
        storeWord(w[j], out + 4 * j);
    }
}

}  // namespace

void zelk128set_key(const uint8_t* key, uint32_t* roundKeys) {
    Group x, y;
    loadGroup(key, x);
    for (int j = 0; j < 4; ++j) {
        y[j] = x[j];
    }
    // y is the round key of each step and absorbs its result. Steps 0 to 9 produce no output;
    // steps 10 to 29 store four words each, so step 10 fills words 0..3 and step 29 words 76..79.
    for (int s = 0; s < 30; ++s) {
        substitutionRound(s % 10, x, y);
        for (int j = 0; j < 4; ++j) {
            y[j] ^= x[j];
        }
        if (s >= 10) {
            for (int j = 0; j < 4; ++j) {
                roundKeys[4 * (s - 10) + j] = x[j];
            }
        }
    }
    OPENSSL_cleanse(x, sizeof x);
    OPENSSL_cleanse(y, sizeof y);
}

void zelk128encrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out) {
    Group w;
    loadGroup(in, w);
    mixPhase(w, roundKeys);
    for (int i = 0; i < 10; ++i) {
        // Words 20..59 belong to these ten rounds; 0..19 went to the first phase and 60..79 go to
        // the last.
        substitutionRound(i, w, roundKeys + 20 + 4 * i);
    }
    uint32_t l[20];
    lastPhaseKeys(roundKeys, l);
    inverseMixPhase(w, l);
    storeGroup(w, out);
}

void zelk128decrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out) {
    Group w;
    loadGroup(in, w);
    uint32_t l[20];
    lastPhaseKeys(roundKeys, l);
    // Encryption ended with inverseMixPhase under l, so mixPhase under the same l cancels it.
    mixPhase(w, l);
    for (int i = 9; i >= 0; --i) {
        inverseSubstitutionRound(i, w, roundKeys + 20 + 4 * i);
    }
    inverseMixPhase(w, roundKeys);
    storeGroup(w, out);
}
