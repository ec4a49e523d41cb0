// Zelk2 on lookup tables, or on the processor's AES instructions where it has them:
// 128-bit block, 256-bit key, 14 rounds.
#ifndef ZELK2_FAST_H
#define ZELK2_FAST_H

#include <cstdint>

// Big-endian words from bytes: byteCount / 4 words; nothing when byteCount is below 4.
void ByteToDWordZelk2Fast(const uint8_t* bytes, uint32_t* words, int byteCount);
// Each word as four big-endian bytes; nothing when wordCount is 0 or less.
void DWordToByteZelk2Fast(const uint32_t* words, uint8_t* bytes, int wordCount);

class CZelk2Fast {
public:
    static constexpr unsigned kKeyLength = 32;
    static constexpr unsigned kBlockLength = 16;
    static constexpr int kRoundKeyWords = 60;

    CZelk2Fast();
    virtual ~CZelk2Fast();
    CZelk2Fast(const CZelk2Fast&) = delete;
    CZelk2Fast& operator=(const CZelk2Fast&) = delete;

    // Builds both round-key arrays from a 32-byte key. Any other length is refused (false)
    // and leaves the round keys as they were.
    bool SetKey(const uint8_t* key, unsigned length);
    // One 16-byte block; in and out may be the same buffer. They run on the processor's AES
    // instructions where it has them, else on the lookup tables.
    void EncBlock(const uint8_t* in, uint8_t* out) const;
    void DecBlock(const uint8_t* in, uint8_t* out) const;
    // The same on the lookup tables, on every processor.
    void EncBlockTables(const uint8_t* in, uint8_t* out) const;
    void DecBlockTables(const uint8_t* in, uint8_t* out) const;
    static bool UsesAesInstructions();

    // Round keys rk0..rk14 and decryption keys dk0..dk14, four words each.
    const uint32_t* EncryptionKeys() const { return m_encKeys; }
    const uint32_t* DecryptionKeys() const { return m_decKeys; }

private:
    uint32_t m_encKeys[256];
    uint32_t m_decKeys[256];
    uint32_t m_unshiftedKeys[kRoundKeyWords];  // P^-1 of each round key, for encryption
    uint8_t m_instructionKeys[2][15][16];      // encryption and decryption key images
};

#endif  // ZELK2_FAST_H
