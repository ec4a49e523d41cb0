#include "ZelkAlg.h"

#include "Zelk2Nibble.h"
#include "ZelkConstants.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

constexpr int kBlock = CZelkAlg::kBlockLength;

// Multiplication by x in GF(2^8): one-bit shift, reduced when the top bit was set.
uint8_t times2(uint8_t b) { return static_cast<uint8_t>((b << 1) ^ ((b >> 7) * 0x1b)); }

void mixColumn(const uint8_t a[4], uint8_t out[4]) {
    const uint8_t all = a[0] ^ a[1] ^ a[2] ^ a[3];
    for (int r = 0; r < 4; ++r) {
        out[r] = a[r] ^ all ^ times2(a[r] ^ a[(r + 1) % 4]);
    }
}

void invMixColumn(const uint8_t a[4], uint8_t out[4]) {
    const uint8_t u = times2(times2(a[0] ^ a[2]));
    const uint8_t v = times2(times2(a[1] ^ a[3]));
    const uint8_t pre[4] = {static_cast<uint8_t>(a[0] ^ u), static_cast<uint8_t>(a[1] ^ v),
                            static_cast<uint8_t>(a[2] ^ u), static_cast<uint8_t>(a[3] ^ v)};
    mixColumn(pre, out);
}

void loadWords(const uint8_t* block, uint32_t w[4]) {
    for (int j = 0; j < 4; ++j) {
        w[j] = (static_cast<uint32_t>(block[4 * j]) << 24) |
               (static_cast<uint32_t>(block[4 * j + 1]) << 16) |
               (static_cast<uint32_t>(block[4 * j + 2]) << 8) | block[4 * j + 3];
    }
}

void storeWords(const uint32_t w[4], uint8_t* block) {
    for (int j = 0; j < 4; ++j) {
        block[4 * j] = static_cast<uint8_t>(w[j] >> 24);
        block[4 * j + 1] = static_cast<uint8_t>(w[j] >> 16);
        block[4 * j + 2] = static_cast<uint8_t>(w[j] >> 8);
        block[4 * j + 3] = static_cast<uint8_t>(w[j]);
    }
}

}  // namespace

CZelkAlg::CZelkAlg() : m_roundKeys{}, m_scheduleConstant{}, m_iv{}, m_chain{} {
    for (int j = 0; j < 4; ++j) {
        for (int b = 0; b < 4; ++b) {
            m_scheduleConstant[4 * j + b] = static_cast<uint8_t>(zelk::SVZelk2Fast[j] >> (24 - 8 * b));
        }
    }
}

CZelkAlg::~CZelkAlg() {
    OPENSSL_cleanse(m_roundKeys, sizeof m_roundKeys);
    OPENSSL_cleanse(m_iv, sizeof m_iv);
    OPENSSL_cleanse(m_chain, sizeof m_chain);
}

void CZelkAlg::ReadSBox(uint8_t* block) const {
    for (int i = 0; i < kBlock; ++i) {
        block[i] = zelk::S_boxTable[block[i]];
    }
}

void CZelkAlg::ReadInvSBox(uint8_t* block) const {
    for (int i = 0; i < kBlock; ++i) {
        block[i] = zelk::InvS_boxTable[block[i]];
    }
}

void CZelkAlg::Gamma(uint8_t* block) const {
    uint32_t w[4];
    loadWords(block, w);
    zelk::nibbleLayer(w[0], w[1], w[2], w[3]);
    storeWords(w, block);
}

void CZelkAlg::InvGamma(uint8_t* block) const {
    uint32_t w[4];
    loadWords(block, w);
    zelk::invNibbleLayer(w[0], w[1], w[2], w[3]);
    storeWords(w, block);
}

void CZelkAlg::Diffusion(const uint8_t* in, uint8_t* out) const {
    uint8_t result[kBlock];
    for (int c = 0; c < 4; ++c) {
        uint8_t mixed[4];
        mixColumn(in + 4 * c, mixed);
        for (int b = 0; b < 4; ++b) {
            result[(4 * c + 5 * b) % kBlock] = mixed[b];
        }
    }
    std::memcpy(out, result, kBlock);
}

void CZelkAlg::InvDiffusion(const uint8_t* in, uint8_t* out) const {
    uint8_t result[kBlock];
    for (int c = 0; c < 4; ++c) {
        uint8_t gathered[4];
        for (int b = 0; b < 4; ++b) {
            gathered[b] = in[(4 * c + 5 * b) % kBlock];
        }
        invMixColumn(gathered, result + 4 * c);
    }
    std::memcpy(out, result, kBlock);
}

void CZelkAlg::Xor2Buf(const uint8_t* a, const uint8_t* b, uint8_t* out, int length) const {
    for (int i = 0; i < length; ++i) {
        out[i] = a[i] ^ b[i];
    }
}

bool CZelkAlg::BuildKey(const uint8_t* key, const uint8_t* iv) {
    if (key == nullptr) {
        return false;
    }
    const uint8_t* lo = key;
    const uint8_t* hi = key + 16;
    Xor2Buf(lo, hi, m_roundKeys[0], kBlock);
    if (iv != nullptr) {
        std::memcpy(m_iv, iv, kBlock);
    } else {
        std::memset(m_iv, 0, kBlock);
    }
    for (int j : {1, 5, 8, 12}) {
        std::memcpy(m_roundKeys[j], m_scheduleConstant, kBlock);
    }
    for (int j : {2, 6, 10, 13}) {
        std::memcpy(m_roundKeys[j], lo, kBlock);
    }
    for (int j : {3, 7, 11, 14}) {
        std::memcpy(m_roundKeys[j], hi, kBlock);
    }
    uint8_t t[kBlock];
    std::memcpy(t, m_roundKeys[0], kBlock);
    for (int j : {1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14}) {
        Xor2Buf(t, m_roundKeys[j], t, kBlock);
        ReadSBox(t);
        Diffusion(t, t);
        std::memcpy(m_roundKeys[j], t, kBlock);
    }
    for (int i = 0; i < kBlock; ++i) {
        m_roundKeys[4][i] = m_roundKeys[0][i] ^ m_roundKeys[1][i] ^ m_roundKeys[2][i] ^ m_roundKeys[3][i];
        m_roundKeys[9][i] = m_roundKeys[5][i] ^ m_roundKeys[6][i] ^ m_roundKeys[7][i] ^ m_roundKeys[8][i];
    }
    OPENSSL_cleanse(t, sizeof t);
    return true;
}

void CZelkAlg::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    uint8_t t[kBlock];
    std::memcpy(t, in, kBlock);
    auto fullLayer = [&](int j) {
        Xor2Buf(t, m_roundKeys[j], t, kBlock);
        ReadSBox(t);
        Diffusion(t, t);
    };
    for (int j = 0; j <= 3; ++j) {
        fullLayer(j);
    }
    Xor2Buf(t, m_roundKeys[4], t, kBlock);
    Gamma(t);
    for (int j = 5; j <= 8; ++j) {
        fullLayer(j);
    }
    Xor2Buf(t, m_roundKeys[9], t, kBlock);
    Gamma(t);
    for (int j = 10; j <= 12; ++j) {
        fullLayer(j);
    }
    Xor2Buf(t, m_roundKeys[13], t, kBlock);
    ReadSBox(t);
    Xor2Buf(t, m_roundKeys[14], out, kBlock);
}

void CZelkAlg::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    uint8_t t[kBlock];
    Xor2Buf(in, m_roundKeys[14], t, kBlock);
    ReadInvSBox(t);
    Xor2Buf(t, m_roundKeys[13], t, kBlock);
    auto inverseLayer = [&](int j) {
        InvDiffusion(t, t);
        ReadInvSBox(t);
        Xor2Buf(t, m_roundKeys[j], t, kBlock);
    };
    for (int j = 12; j >= 10; --j) {
        inverseLayer(j);
    }
    InvGamma(t);
    Xor2Buf(t, m_roundKeys[9], t, kBlock);
    for (int j = 8; j >= 5; --j) {
        inverseLayer(j);
    }
    InvGamma(t);
    Xor2Buf(t, m_roundKeys[4], t, kBlock);
    for (int j = 3; j >= 0; --j) {
        inverseLayer(j);
    }
    std::memcpy(out, t, kBlock);
}

int CZelkAlg::Encrypt(const uint8_t* in, uint8_t* out, int length, int mode) {
    if (length < 0 || length % kBlock != 0 || (length > 0 && (in == nullptr || out == nullptr))) {
        return -1;
    }
    if (mode != kModeCbc) {
        for (int p = 0; p < length; p += kBlock) {
            EncryptBlock(in + p, out + p);
        }
        return 0;
    }
    uint8_t v[kBlock];
    std::memcpy(v, m_chain, kBlock);
    for (int p = 0; p < length; p += kBlock) {
        Xor2Buf(in + p, v, v, kBlock);
        EncryptBlock(v, out + p);
        std::memcpy(v, out + p, kBlock);
    }
    std::memcpy(m_chain, v, kBlock);
    return 0;
}

int CZelkAlg::Decrypt(const uint8_t* in, uint8_t* out, int length, int mode) {
    if (length < 0 || length % kBlock != 0 || (length > 0 && (in == nullptr || out == nullptr))) {
        return -1;
    }
    if (mode != kModeCbc) {
        for (int p = 0; p < length; p += kBlock) {
            DecryptBlock(in + p, out + p);
        }
        return 0;
    }
    uint8_t v[kBlock];
    uint8_t cipherBlock[kBlock];
    std::memcpy(v, m_chain, kBlock);
    for (int p = 0; p < length; p += kBlock) {
        std::memcpy(cipherBlock, in + p, kBlock);
        DecryptBlock(cipherBlock, out + p);
        Xor2Buf(out + p, v, out + p, kBlock);
        std::memcpy(v, cipherBlock, kBlock);
    }
    return 0;
}
