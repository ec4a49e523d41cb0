#include "Zelk2Fast.h"

#include "Zelk2Nibble.h"
#include "Zelk2Tables.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

using zelk::InvS_boxTable;
using zelk::S_boxTable;

inline uint32_t byte3(uint32_t w) { return w >> 24; }
inline uint32_t byte2(uint32_t w) { return (w >> 16) & 0xffu; }
inline uint32_t byte1(uint32_t w) { return (w >> 8) & 0xffu; }
inline uint32_t byte0(uint32_t w) { return w & 0xffu; }

inline uint32_t mixSubstituted(uint32_t w) {
    return zelk::T1[byte3(w)] ^ zelk::T2[byte2(w)] ^ zelk::T3[byte1(w)] ^ zelk::T4[byte0(w)];
}

// Row shift P: y_j takes b3 from u_j, b2 from u_(j-1), b1 from u_(j-2), b0 from u_(j-3).
inline uint32_t shiftRows(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a & 0xff000000u) | (b & 0x00ff0000u) | (c & 0x0000ff00u) | (d & 0x000000ffu);
}

// x = R(x) XOR k.
inline void fullRound(uint32_t x[4], const uint32_t* k) {
    const uint32_t u0 = mixSubstituted(x[0]);
    const uint32_t u1 = mixSubstituted(x[1]);
    const uint32_t u2 = mixSubstituted(x[2]);
    const uint32_t u3 = mixSubstituted(x[3]);
    x[0] = shiftRows(u0, u3, u2, u1) ^ k[0];
    x[1] = shiftRows(u1, u0, u3, u2) ^ k[1];
    x[2] = shiftRows(u2, u1, u0, u3) ^ k[2];
    x[3] = shiftRows(u3, u2, u1, u0) ^ k[3];
}

// x = B(x) XOR k.
inline void nibbleRound(uint32_t x[4], const uint32_t* k) {
    zelk::nibbleLayer(x[0], x[1], x[2], x[3]);
    x[0] ^= k[0];
    x[1] ^= k[1];
    x[2] ^= k[2];
    x[3] ^= k[3];
}

inline uint32_t substituteWord(uint32_t w, const std::array<uint8_t, 256>& box) {
    return (static_cast<uint32_t>(box[byte3(w)]) << 24) |
           (static_cast<uint32_t>(box[byte2(w)]) << 16) |
           (static_cast<uint32_t>(box[byte1(w)]) << 8) | box[byte0(w)];
}

// Gathers P^-1 and applies four tables per word: TK with the TFk tables, TI with the TFI tables.
template <const std::array<uint32_t, 256>& A, const std::array<uint32_t, 256>& B,
          const std::array<uint32_t, 256>& C, const std::array<uint32_t, 256>& D>
inline void inverseRound(uint32_t x[4], const uint32_t* k) {
    const uint32_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    x[0] = A[byte3(x0)] ^ B[byte2(x1)] ^ C[byte1(x2)] ^ D[byte0(x3)] ^ k[0];
    x[1] = A[byte3(x1)] ^ B[byte2(x2)] ^ C[byte1(x3)] ^ D[byte0(x0)] ^ k[1];
    x[2] = A[byte3(x2)] ^ B[byte2(x3)] ^ C[byte1(x0)] ^ D[byte0(x1)] ^ k[2];
    x[3] = A[byte3(x3)] ^ B[byte2(x0)] ^ C[byte1(x1)] ^ D[byte0(x2)] ^ k[3];
}

inline void invertedTableRound(uint32_t x[4], const uint32_t* k) {
    inverseRound<zelk::TFI12, zelk::TFI13, zelk::TFI11, zelk::TFI14>(x, k);
}

inline void invertedMixRound(uint32_t x[4], const uint32_t* k) {
    inverseRound<zelk::TFk12, zelk::TFk13, zelk::TFk11, zelk::TFk14>(x, k);
}

// x = InvS(x) XOR k, then B^-1.
inline void invertedNibbleRound(uint32_t x[4], const uint32_t* k) {
    for (int j = 0; j < 4; ++j) {
        x[j] = substituteWord(x[j], InvS_boxTable) ^ k[j];
    }
    zelk::invNibbleLayer(x[0], x[1], x[2], x[3]);
}

// K(y) = M^-1 word by word of P^-1(y).
void transformKey(const uint32_t* y, uint32_t* out) {
    static const uint32_t zero[4] = {0, 0, 0, 0};
    uint32_t x[4] = {y[0], y[1], y[2], y[3]};
    invertedMixRound(x, zero);
    std::memcpy(out, x, sizeof x);
}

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

CZelk2Fast::CZelk2Fast() : m_encKeys{}, m_decKeys{} {}

CZelk2Fast::~CZelk2Fast() {
    OPENSSL_cleanse(m_encKeys, sizeof m_encKeys);
    OPENSSL_cleanse(m_decKeys, sizeof m_decKeys);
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
    static const uint32_t zero[4] = {0, 0, 0, 0};
    for (int n = 1; n <= 12; ++n) {
        const uint32_t* mixIn = groups[(n - 1) % 3];
        for (int j = 0; j < 4; ++j) {
            c[n][j] = c[n - 1][j] ^ mixIn[j];
        }
        fullRound(c[n], zero);
    }

    uint32_t* rk = m_encKeys;
    std::memcpy(rk, c[0], 4 * sizeof(c[0]));            // rk0..rk3
    std::memcpy(rk + 20, c[4], 4 * sizeof(c[0]));       // rk5..rk8
    std::memcpy(rk + 40, c[8], 5 * sizeof(c[0]));       // rk10..rk14
    for (int j = 0; j < 4; ++j) {
        rk[16 + j] = c[0][j] ^ c[1][j] ^ c[2][j] ^ c[3][j];  // rk4
        rk[36 + j] = c[4][j] ^ c[5][j] ^ c[6][j] ^ c[7][j];  // rk9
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
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(c, sizeof c);
    return true;
}

void CZelk2Fast::EncBlock(const uint8_t* in, uint8_t* out) const {
    const uint32_t* rk = m_encKeys;
    uint32_t x[4];
    ByteToDWordZelk2Fast(in, x, 16);
    x[0] ^= rk[0];
    x[1] ^= rk[1];
    x[2] ^= rk[2];
    x[3] ^= rk[3];
    fullRound(x, rk + 4);
    fullRound(x, rk + 8);
    fullRound(x, rk + 12);
    fullRound(x, rk + 16);
    nibbleRound(x, rk + 20);
    fullRound(x, rk + 24);
    fullRound(x, rk + 28);
    fullRound(x, rk + 32);
    fullRound(x, rk + 36);
    nibbleRound(x, rk + 40);
    fullRound(x, rk + 44);
    fullRound(x, rk + 48);
    fullRound(x, rk + 52);
    x[0] = substituteWord(x[0], S_boxTable) ^ rk[56];
    x[1] = substituteWord(x[1], S_boxTable) ^ rk[57];
    x[2] = substituteWord(x[2], S_boxTable) ^ rk[58];
    x[3] = substituteWord(x[3], S_boxTable) ^ rk[59];
    DWordToByteZelk2Fast(x, out, 4);
}

void CZelk2Fast::DecBlock(const uint8_t* in, uint8_t* out) const {
    const uint32_t* dk = m_decKeys;
    uint32_t x[4];
    ByteToDWordZelk2Fast(in, x, 16);
    x[0] ^= dk[0];
    x[1] ^= dk[1];
    x[2] ^= dk[2];
    x[3] ^= dk[3];
    invertedTableRound(x, dk + 4);
    invertedTableRound(x, dk + 8);
    invertedTableRound(x, dk + 12);
    invertedNibbleRound(x, dk + 16);
    invertedMixRound(x, dk + 20);
    invertedTableRound(x, dk + 24);
    invertedTableRound(x, dk + 28);
    invertedTableRound(x, dk + 32);
    invertedNibbleRound(x, dk + 36);
    invertedMixRound(x, dk + 40);
    invertedTableRound(x, dk + 44);
    invertedTableRound(x, dk + 48);
    invertedTableRound(x, dk + 52);
    x[0] = substituteWord(x[0], InvS_boxTable) ^ dk[56];
    x[1] = substituteWord(x[1], InvS_boxTable) ^ dk[57];
    x[2] = substituteWord(x[2], InvS_boxTable) ^ dk[58];
    x[3] = substituteWord(x[3], InvS_boxTable) ^ dk[59];
    DWordToByteZelk2Fast(x, out, 4);
}
