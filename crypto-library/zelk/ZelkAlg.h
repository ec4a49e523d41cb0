// Zelk2 on bytes, one layer per method, with ECB and CBC over whole buffers.
#ifndef ZELK_ALG_H
#define ZELK_ALG_H

#include <cstdint>

class CZelkAlg {
public:
    static constexpr int kBlockLength = 16;
    static constexpr int kKeyLength = 32;
    static constexpr int kModeCbc = 1;  // any other mode value is ECB

    CZelkAlg();
    virtual ~CZelkAlg();
    CZelkAlg(const CZelkAlg&) = delete;
    CZelkAlg& operator=(const CZelkAlg&) = delete;

    // Layers on one 16-byte block.
    void ReadSBox(uint8_t* block) const;
    void ReadInvSBox(uint8_t* block) const;
    void Gamma(uint8_t* block) const;
    void InvGamma(uint8_t* block) const;
    // Column mix then row shift; in and out may be the same.
    void Diffusion(const uint8_t* in, uint8_t* out) const;
    void InvDiffusion(const uint8_t* in, uint8_t* out) const;
    void Xor2Buf(const uint8_t* a, const uint8_t* b, uint8_t* out, int length) const;

    // key: 32 bytes (null: false, nothing changed); iv: 16 bytes or null (recorded as zeros).
    // Leaves the chaining value alone.
    bool BuildKey(const uint8_t* key, const uint8_t* iv);
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;
    // length a multiple of 16, else -1 and nothing done (also for null buffers); mode kModeCbc
    // chains, others are ECB.
    // CBC encryption carries the chaining value into the next call.
    int Encrypt(const uint8_t* in, uint8_t* out, int length, int mode);
    int Decrypt(const uint8_t* in, uint8_t* out, int length, int mode);

    const uint8_t* RoundKey(int i) const { return m_roundKeys[i]; }

private:
    uint8_t m_roundKeys[16][16];
    uint8_t m_scheduleConstant[16];
    uint8_t m_iv[16];
    uint8_t m_chain[16];
};

#endif  // ZELK_ALG_H
