#include "Zelk2FastInstructions.h"

#include "Zelk2Nibble.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace zelk {
namespace {

#define ZELK_AES_TARGET __attribute__((target("aes,ssse3")))
#define ZELK_AES_INLINE inline __attribute__((always_inline, target("aes,ssse3")))

// A block in memory order is the AES state: byte 4c + r is row r of column c, and row 0 is the
// top byte b3 of column word w_c. Our row shift P is AES's InvShiftRows; P^-1 is ShiftRows.
// Shuffle masks for ShiftRows to the power t: byte r + 4c takes byte r + 4((c + t r) mod 4).
constexpr uint8_t shiftMask(int t, int i) {
    return static_cast<uint8_t>((i % 4) + 4 * (((i / 4) + t * (i % 4)) % 4));
}

ZELK_AES_INLINE __m128i mask(int t) {
    return _mm_setr_epi8(
        static_cast<char>(shiftMask(t, 0)), static_cast<char>(shiftMask(t, 1)),
        static_cast<char>(shiftMask(t, 2)), static_cast<char>(shiftMask(t, 3)),
        static_cast<char>(shiftMask(t, 4)), static_cast<char>(shiftMask(t, 5)),
        static_cast<char>(shiftMask(t, 6)), static_cast<char>(shiftMask(t, 7)),
        static_cast<char>(shiftMask(t, 8)), static_cast<char>(shiftMask(t, 9)),
        static_cast<char>(shiftMask(t, 10)), static_cast<char>(shiftMask(t, 11)),
        static_cast<char>(shiftMask(t, 12)), static_cast<char>(shiftMask(t, 13)),
        static_cast<char>(shiftMask(t, 14)), static_cast<char>(shiftMask(t, 15)));
}

ZELK_AES_INLINE __m128i key(const uint8_t (*keys)[16], int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys[i]));
}

// The nibble layer on the four column words. A 32-bit lane holds its word byte-reversed, which
// moves bit positions alike in all four lanes, so the bit-sliced formula applies unchanged.
template <bool Inverse>
ZELK_AES_INLINE __m128i nibbles(__m128i x) {
    __m128i a = _mm_shuffle_epi32(x, 0x00), b = _mm_shuffle_epi32(x, 0x55);
    __m128i c = _mm_shuffle_epi32(x, 0xaa), d = _mm_shuffle_epi32(x, 0xff);
    if (Inverse) {
        invNibbleLayer(a, b, c, d);
    } else {
        nibbleLayer(a, b, c, d);
    }
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
}

}  // namespace

bool zelk2HasAesInstructions() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
}

ZELK_AES_TARGET
void zelk2EncryptWithInstructions(const uint8_t (*keys)[16], const uint8_t* in, uint8_t* out) {
    const __m128i shift = mask(3);   // P = ShiftRows^-1
    const __m128i shift2 = mask(2);  // the extra shuffle before each AES round
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), key(keys, 0));
    // A full round from column form x: z = M(S(x)) XOR P^-1(rk) = aesenc(P(x), key); from a
    // state z kept before its row shift: aesenc(ShiftRows^2(z), key).
    __m128i z = _mm_aesenc_si128(_mm_shuffle_epi8(x, shift), key(keys, 1));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 2));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 3));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 4));
    x = _mm_xor_si128(nibbles<false>(_mm_shuffle_epi8(z, shift)), key(keys, 5));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(x, shift), key(keys, 6));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 7));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 8));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 9));
    x = _mm_xor_si128(nibbles<false>(_mm_shuffle_epi8(z, shift)), key(keys, 10));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(x, shift), key(keys, 11));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 12));
    z = _mm_aesenc_si128(_mm_shuffle_epi8(z, shift2), key(keys, 13));
    // Last round S(P(z)) XOR rk14: aesenclast gives ShiftRows(S(ShiftRows^2(z))).
    x = _mm_aesenclast_si128(_mm_shuffle_epi8(z, shift2), key(keys, 14));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

ZELK_AES_TARGET
void zelk2DecryptWithInstructions(const uint8_t (*keys)[16], const uint8_t* in, uint8_t* out) {
    const __m128i unshift = mask(1);  // P^-1 = ShiftRows
    const __m128i shift2 = mask(2);
    // TI(x) XOR dk = M^-1(P^-1(InvS(x))) XOR dk = aesdec(ShiftRows^2(x), dk);
    // InvS(x) XOR dk = aesdeclast(ShiftRows(x), dk); TK(x) = aesimc(ShiftRows(x)).
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), key(keys, 0));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 1));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 2));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 3));
    x = nibbles<true>(_mm_aesdeclast_si128(_mm_shuffle_epi8(x, unshift), key(keys, 4)));
    x = _mm_xor_si128(_mm_aesimc_si128(_mm_shuffle_epi8(x, unshift)), key(keys, 5));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 6));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 7));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 8));
    x = nibbles<true>(_mm_aesdeclast_si128(_mm_shuffle_epi8(x, unshift), key(keys, 9)));
    x = _mm_xor_si128(_mm_aesimc_si128(_mm_shuffle_epi8(x, unshift)), key(keys, 10));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 11));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 12));
    x = _mm_aesdec_si128(_mm_shuffle_epi8(x, shift2), key(keys, 13));
    x = _mm_aesdeclast_si128(_mm_shuffle_epi8(x, unshift), key(keys, 14));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

}  // namespace zelk

#else  // no AES instructions on this architecture

namespace zelk {

bool zelk2HasAesInstructions() { return false; }
void zelk2EncryptWithInstructions(const uint8_t (*)[16], const uint8_t*, uint8_t*) {}
void zelk2DecryptWithInstructions(const uint8_t (*)[16], const uint8_t*, uint8_t*) {}

}  // namespace zelk

#endif
