#include "Zelk2Fast.h"

#include "Zelk2FastInstructions.h"
#include "Zelk2Nibble.h"
#include "Zelk2Tables.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

using zelk::InvS_boxTable;
using zelk::S_boxTable;

#define ZELK_INLINE inline __attribute__((always_inline))

ZELK_INLINE uint32_t byte3(uint32_t w) { return w >> 24; }
ZELK_INLINE uint32_t byte2(uint32_t w) { return (w >> 16) & 0xffu; }
ZELK_INLINE uint32_t byte1(uint32_t w) { return (w >> 8) & 0xffu; }
ZELK_INLINE uint32_t byte0(uint32_t w) { return w & 0xffu; }

// Takes b3 from a, b2 from b, b1 from c and b0 from d.
ZELK_INLINE uint32_t gather(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a & 0xff000000u) | (b & 0x00ff0000u) | (c & 0x0000ff00u) | (d & 0x000000ffu);
}

// The encryption state between full rounds is kept before its row shift: z with x = P(z), so
// the shift folds into the next round's byte selection. z_j = M(S(x_j)) XOR P^-1(rk)_j.
struct Words {
    uint32_t w0, w1, w2, w3;
};

ZELK_INLINE uint32_t mixSubstituted(uint32_t b3, uint32_t b2, uint32_t b1, uint32_t b0) {
    return zelk::T1[b3] ^ zelk::T2[b2] ^ zelk::T3[b1] ^ zelk::T4[b0];
}

// P^-1 of a round key: y_j takes b3 from k_j, b2 from k_(j+1), b1 from k_(j+2), b0 from k_(j+3).
ZELK_INLINE Words unshiftedKey(const uint32_t* k) {
    return {gather(k[0], k[1], k[2], k[3]), gather(k[1], k[2], k[3], k[0]),
            gather(k[2], k[3], k[0], k[1]), gather(k[3], k[0], k[1], k[2])};
}

// Full round from a state in column form x; k is P^-1 of the round key.
ZELK_INLINE Words roundFromColumns(const Words& x, const uint32_t* k) {
    return {mixSubstituted(byte3(x.w0), byte2(x.w0), byte1(x.w0), byte0(x.w0)) ^ k[0],
            mixSubstituted(byte3(x.w1), byte2(x.w1), byte1(x.w1), byte0(x.w1)) ^ k[1],
            mixSubstituted(byte3(x.w2), byte2(x.w2), byte1(x.w2), byte0(x.w2)) ^ k[2],
            mixSubstituted(byte3(x.w3), byte2(x.w3), byte1(x.w3), byte0(x.w3)) ^ k[3]};
}

// Full round from a state z kept before its row shift: x_j has b3 of z_j, b2 of z_(j-1), ...
ZELK_INLINE Words roundFromShifted(const Words& z, const uint32_t* k) {
    return {mixSubstituted(byte3(z.w0), byte2(z.w3), byte1(z.w2), byte0(z.w1)) ^ k[0],
            mixSubstituted(byte3(z.w1), byte2(z.w0), byte1(z.w3), byte0(z.w2)) ^ k[1],
            mixSubstituted(byte3(z.w2), byte2(z.w1), byte1(z.w0), byte0(z.w3)) ^ k[2],
            mixSubstituted(byte3(z.w3), byte2(z.w2), byte1(z.w1), byte0(z.w0)) ^ k[3]};
}

// Row shift P: x_j takes b3 from z_j, b2 from z_(j-1), b1 from z_(j-2), b0 from z_(j-3).
ZELK_INLINE Words shiftRows(const Words& z) {
    return {gather(z.w0, z.w3, z.w2, z.w1), gather(z.w1, z.w0, z.w3, z.w2),
            gather(z.w2, z.w1, z.w0, z.w3), gather(z.w3, z.w2, z.w1, z.w0)};
}

// x = B(x) XOR k.
ZELK_INLINE Words nibbleRound(Words x, const uint32_t* k) {
    zelk::nibbleLayer(x.w0, x.w1, x.w2, x.w3);
    return {x.w0 ^ k[0], x.w1 ^ k[1], x.w2 ^ k[2], x.w3 ^ k[3]};
}

ZELK_INLINE uint32_t substituteWord(uint32_t w, const std::array<uint8_t, 256>& box) {
    return (static_cast<uint32_t>(box[byte3(w)]) << 24) |
           (static_cast<uint32_t>(box[byte2(w)]) << 16) |
           (static_cast<uint32_t>(box[byte1(w)]) << 8) | box[byte0(w)];
}

ZELK_INLINE Words addKey(const Words& x, const uint32_t* k) {
    return {x.w0 ^ k[0], x.w1 ^ k[1], x.w2 ^ k[2], x.w3 ^ k[3]};
}

// Gathers P^-1 and applies four tables per word: TK with the TFk tables, TI with the TFI tables.
template <const std::array<uint32_t, 256>& A, const std::array<uint32_t, 256>& B,
          const std::array<uint32_t, 256>& C, const std::array<uint32_t, 256>& D>
ZELK_INLINE Words inverseRound(const Words& x, const uint32_t* k) {
    return {A[byte3(x.w0)] ^ B[byte2(x.w1)] ^ C[byte1(x.w2)] ^ D[byte0(x.w3)] ^ k[0],
            A[byte3(x.w1)] ^ B[byte2(x.w2)] ^ C[byte1(x.w3)] ^ D[byte0(x.w0)] ^ k[1],
            A[byte3(x.w2)] ^ B[byte2(x.w3)] ^ C[byte1(x.w0)] ^ D[byte0(x.w1)] ^ k[2],
            A[byte3(x.w3)] ^ B[byte2(x.w0)] ^ C[byte1(x.w1)] ^ D[byte0(x.w2)] ^ k[3]};
}

ZELK_INLINE Words invertedTableRound(const Words& x, const uint32_t* k) {
    return inverseRound<zelk::TFI12, zelk::TFI13, zelk::TFI11, zelk::TFI14>(x, k);
}

ZELK_INLINE Words invertedMixRound(const Words& x, const uint32_t* k) {
    return inverseRound<zelk::TFk12, zelk::TFk13, zelk::TFk11, zelk::TFk14>(x, k);
}

// x = InvS(x) XOR k, then B^-1.
ZELK_INLINE Words invertedNibbleRound(const Words& x, const uint32_t* k) {
    Words y{substituteWord(x.w0, InvS_boxTable) ^ k[0], substituteWord(x.w1, InvS_boxTable) ^ k[1],
            substituteWord(x.w2, InvS_boxTable) ^ k[2], substituteWord(x.w3, InvS_boxTable) ^ k[3]};
    zelk::invNibbleLayer(y.w0, y.w1, y.w2, y.w3);
    return y;
}

ZELK_INLINE Words substituteAll(const Words& x, const std::array<uint8_t, 256>& box,
                                const uint32_t* k) {
    return {substituteWord(x.w0, box) ^ k[0], substituteWord(x.w1, box) ^ k[1],
            substituteWord(x.w2, box) ^ k[2], substituteWord(x.w3, box) ^ k[3]};
}

ZELK_INLINE uint32_t loadBigEndian(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return __builtin_bswap32(w);
}

ZELK_INLINE void storeBigEndian(uint32_t w, uint8_t* p) {
    w = __builtin_bswap32(w);
    std::memcpy(p, &w, sizeof w);
}

ZELK_INLINE Words load(const uint8_t* in) {
    return {loadBigEndian(in), loadBigEndian(in + 4), loadBigEndian(in + 8),
            loadBigEndian(in + 12)};
}

ZELK_INLINE void store(const Words& x, uint8_t* out) {
    storeBigEndian(x.w0, out);
    storeBigEndian(x.w1, out + 4);
    storeBigEndian(x.w2, out + 8);
    storeBigEndian(x.w3, out + 12);
}

// c = R(c XOR mixIn), R the full round without key.
void chainStep(uint32_t* c, const uint32_t* previous, const uint32_t* mixIn) {
    static const uint32_t zero[4] = {0, 0, 0, 0};  // P^-1(0) = 0
    const Words x{previous[0] ^ mixIn[0], previous[1] ^ mixIn[1], previous[2] ^ mixIn[2],
                  previous[3] ^ mixIn[3]};
    const Words y = shiftRows(roundFromColumns(x, zero));
    c[0] = y.w0;
    c[1] = y.w1;
    c[2] = y.w2;
    c[3] = y.w3;
}

// K(y) = M^-1 word by word of P^-1(y).
void transformKey(const uint32_t* y, uint32_t* out) {
    static const uint32_t zero[4] = {0, 0, 0, 0};
    const Words x = invertedMixRound({y[0], y[1], y[2], y[3]}, zero);
    out[0] = x.w0;
    out[1] = x.w1;
    out[2] = x.w2;
    out[3] = x.w3;
}

const bool kAesInstructions = zelk::zelk2HasAesInstructions();

}  // namespace

void ByteToDWordZelk2Fast(const uint8_t* bytes, uint32_t* words, int byteCount) {
    for (int i = 0; i + 4 <= byteCount; i += 4) {
        words[i / 4] = (static_cast<uint32_t>(bytes[i]) << 24) |
                       (static_cast<uint32_t>(bytes[i + 1]) << 16) |
                       (static_cast<uint32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
    }
}

void DWordToByteZelk2Fast(const uint32_t* words, uint8_t* bytes, int wordCount) {
    for (int i = 0; i < wordCount; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
}

CZelk2Fast::CZelk2Fast() : m_encKeys{}, m_decKeys{}, m_unshiftedKeys{}, m_instructionKeys{} {}

bool CZelk2Fast::UsesAesInstructions() { return kAesInstructions; }

CZelk2Fast::~CZelk2Fast() {
    OPENSSL_cleanse(m_encKeys, sizeof m_encKeys);
    OPENSSL_cleanse(m_decKeys, sizeof m_decKeys);
    OPENSSL_cleanse(m_unshiftedKeys, sizeof m_unshiftedKeys);
    OPENSSL_cleanse(m_instructionKeys, sizeof m_instructionKeys);
}

bool CZelk2Fast::SetKey(const uint8_t* key, unsigned length) {
    if (key == nullptr || length != kKeyLength) {
        return false;
    }
    uint32_t k[8];
    ByteToDWordZelk2Fast(key, k, static_cast<int>(kKeyLength));
    const uint32_t* groups[3] = {zelk::SVZelk2Fast.data(), k, k + 4};  // C, Klo, Khi

    // Chain c0..c12: c0 = Klo XOR Khi, c_n = R(c_(n-1) XOR X_n).
    uint32_t c[13][4];
    for (int j = 0; j < 4; ++j) {
        c[0][j] = k[j] ^ k[4 + j];
    }
    for (int n = 1; n <= 12; ++n) {
        chainStep(c[n], c[n - 1], groups[(n - 1) % 3]);
    }

    uint32_t* rk = m_encKeys;
    std::memcpy(rk, c[0], 4 * sizeof(c[0]));            // rk0..rk3
    std::memcpy(rk + 20, c[4], 4 * sizeof(c[0]));       // rk5..rk8
    std::memcpy(rk + 40, c[8], 5 * sizeof(c[0]));       // rk10..rk14
    for (int j = 0; j < 4; ++j) {
        rk[16 + j] = c[0][j] ^ c[1][j] ^ c[2][j] ^ c[3][j];  // rk4
        rk[36 + j] = c[4][j] ^ c[5][j] ^ c[6][j] ^ c[7][j];  // rk9
    }

    // Encryption keeps its state before the row shift: full rounds add P^-1 of their key.
    for (int i = 0; i <= 14; ++i) {
        const Words unshifted = unshiftedKey(rk + 4 * i);
        const uint32_t words[4] = {unshifted.w0, unshifted.w1, unshifted.w2, unshifted.w3};
        std::memcpy(m_unshiftedKeys + 4 * i, words, sizeof words);
    }

    // dk_i is rk_(14-i), stored plain for dk0, dk4, dk9, dk14 and as K(rk) otherwise.
    for (int i = 0; i <= 14; ++i) {
        const uint32_t* source = rk + 4 * (14 - i);
        uint32_t* target = m_decKeys + 4 * i;
        if (i == 0 || i == 4 || i == 9 || i == 14) {
            std::memcpy(target, source, 4 * sizeof(uint32_t));
        } else {
            transformKey(source, target);
        }
    }
    // Key images for the instruction path: rk0, rk5, rk10, rk14 plain, P^-1 of the others.
    for (int i = 0; i <= 14; ++i) {
        const bool plain = i == 0 || i == 5 || i == 10 || i == 14;
        DWordToByteZelk2Fast((plain ? rk : m_unshiftedKeys) + 4 * i, m_instructionKeys[0][i], 4);
        DWordToByteZelk2Fast(m_decKeys + 4 * i, m_instructionKeys[1][i], 4);
    }
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(c, sizeof c);
    return true;
}

void CZelk2Fast::EncBlock(const uint8_t* in, uint8_t* out) const {
    if (kAesInstructions) {
        zelk::zelk2EncryptWithInstructions(m_instructionKeys[0], in, out);
    } else {
        EncBlockTables(in, out);
    }
}

void CZelk2Fast::DecBlock(const uint8_t* in, uint8_t* out) const {
    if (kAesInstructions) {
        zelk::zelk2DecryptWithInstructions(m_instructionKeys[1], in, out);
    } else {
        DecBlockTables(in, out);
    }
}

void CZelk2Fast::EncBlockTables(const uint8_t* in, uint8_t* out) const {
    const uint32_t* rk = m_encKeys;
    const uint32_t* uk = m_unshiftedKeys;
    Words x = addKey(load(in), rk);
    Words z = roundFromColumns(x, uk + 4);
    z = roundFromShifted(z, uk + 8);
    z = roundFromShifted(z, uk + 12);
    z = roundFromShifted(z, uk + 16);
    x = nibbleRound(shiftRows(z), rk + 20);
    z = roundFromColumns(x, uk + 24);
    z = roundFromShifted(z, uk + 28);
    z = roundFromShifted(z, uk + 32);
    z = roundFromShifted(z, uk + 36);
    x = nibbleRound(shiftRows(z), rk + 40);
    z = roundFromColumns(x, uk + 44);
    z = roundFromShifted(z, uk + 48);
    z = roundFromShifted(z, uk + 52);
    store(substituteAll(shiftRows(z), S_boxTable, rk + 56), out);
}

void CZelk2Fast::DecBlockTables(const uint8_t* in, uint8_t* out) const {
    const uint32_t* dk = m_decKeys;
    Words x = addKey(load(in), dk);
    x = invertedTableRound(x, dk + 4);
    x = invertedTableRound(x, dk + 8);
    x = invertedTableRound(x, dk + 12);
    x = invertedNibbleRound(x, dk + 16);
    x = invertedMixRound(x, dk + 20);
    x = invertedTableRound(x, dk + 24);
    x = invertedTableRound(x, dk + 28);
    x = invertedTableRound(x, dk + 32);
    x = invertedNibbleRound(x, dk + 36);
    x = invertedMixRound(x, dk + 40);
    x = invertedTableRound(x, dk + 44);
    x = invertedTableRound(x, dk + 48);
    x = invertedTableRound(x, dk + 52);
    store(substituteAll(x, InvS_boxTable, dk + 56), out);
}
