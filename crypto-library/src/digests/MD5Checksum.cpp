/*
 * Computes MD5 in an object that holds the chaining value, the bit count and a partial block,
 * while OpenSSL supplies only the block function. Update passes full 64-byte blocks to Transform
 * and buffers the rest; Final pads through Update and writes out the chaining words. The static
 * helpers run one temporary object through both steps. The define must precede the OpenSSL
 * headers, which read it when marking the low-level functions deprecated.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "digests/MD5Checksum.h"

#include <openssl/crypto.h>
#include <openssl/md5.h>

#include <cstdio>
#include <cstring>

CMD5Checksum::CMD5Checksum() : m_lpszBuffer{}, m_nCount{0, 0} {
    m_lMD5[0] = 0x67452301u;
    m_lMD5[1] = 0xEFCDAB89u;
    m_lMD5[2] = 0x98BADCFEu;
    m_lMD5[3] = 0x10325476u;
}

// The chaining value of a keyed digest (the plug-in code's) stands for the key: wiped too.
CMD5Checksum::~CMD5Checksum() {
    OPENSSL_cleanse(m_lpszBuffer, sizeof(m_lpszBuffer));
    OPENSSL_cleanse(m_nCount, sizeof(m_nCount));
    OPENSSL_cleanse(m_lMD5, sizeof(m_lMD5));
}

void CMD5Checksum::Transform(const unsigned char* block) {
    MD5_CTX state;
    std::memset(&state, 0, sizeof(state));
    state.A = m_lMD5[0];
    state.B = m_lMD5[1];
    state.C = m_lMD5[2];
    state.D = m_lMD5[3];
    MD5_Transform(&state, block);
    m_lMD5[0] = state.A;
    m_lMD5[1] = state.B;
    m_lMD5[2] = state.C;
    m_lMD5[3] = state.D;
}

// Bytes 0 to index - 1 of the buffer are pending, with index taken from the bit count. With 10
// pending and 150 new bytes, 54 complete the buffer, 64 are hashed in place and 32 are buffered.
void CMD5Checksum::Update(const unsigned char* bytes, uint32_t length) {
    uint32_t index = (m_nCount[0] >> 3) & 0x3F;
    const uint64_t bits = (uint64_t(m_nCount[1]) << 32 | m_nCount[0]) + (uint64_t(length) << 3);
    m_nCount[0] = static_cast<uint32_t>(bits);
    m_nCount[1] = static_cast<uint32_t>(bits >> 32);

    uint32_t i = 0;
    const uint32_t room = 64 - index;
    if (length >= room) {
        std::memcpy(m_lpszBuffer + index, bytes, room);
        Transform(m_lpszBuffer);
        for (i = room; i + 63 < length; i += 64) {
            Transform(bytes + i);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(m_lpszBuffer + index, bytes + i, length - i);
    }
}

// The bit count is saved first because padding through Update changes it. Padding stops 8 bytes
// short of a block end: 3 pending bytes take 53, 60 take 60. The object is not reset afterwards,
// so it serves one message.
void CMD5Checksum::Final(unsigned char* out) {
    unsigned char bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<unsigned char>(m_nCount[0] >> (8 * i));
        bits[4 + i] = static_cast<unsigned char>(m_nCount[1] >> (8 * i));
    }
    static const unsigned char padding[64] = {0x80};
    const uint32_t index = (m_nCount[0] >> 3) & 0x3F;
    Update(padding, index < 56 ? 56 - index : 120 - index);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            out[4 * i + b] = static_cast<unsigned char>(m_lMD5[i] >> (8 * b));
        }
    }
}

char* CMD5Checksum::Final() {
    unsigned char digest[16];
    Final(digest);
    char* text = new char[50];
    std::memset(text, 0, 50);
    for (int i = 0; i < 16; ++i) {
        // The size of 3 covers two digits and a terminator, which the next pair overwrites.
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    }
    return text;
}

void CMD5Checksum::GetMD5(const unsigned char* bytes, uint32_t length, unsigned char* out) {
    CMD5Checksum sum;
    sum.Update(bytes, length);
    sum.Final(out);
}

// The caller owns the returned text and must release it with delete[].
char* CMD5Checksum::GetMD5(const unsigned char* bytes, uint32_t length) {
    CMD5Checksum sum;
    sum.Update(bytes, length);
    return sum.Final();
}
