// Stand-alone MD5 (RFC 1321) with raw and lowercase hexadecimal results.
#ifndef CRYPTO_MD5_CHECKSUM_H
#define CRYPTO_MD5_CHECKSUM_H

#include <cstdint>

class CMD5Checksum {
public:
    CMD5Checksum();
    virtual ~CMD5Checksum();

    void Update(const unsigned char* bytes, uint32_t length);
    // Pads and writes the 16-byte digest.
    void Final(unsigned char* out);
    // Pads and returns 32 lowercase hexadecimal digits in a new[] text of 50 bytes.
    char* Final();

    static void GetMD5(const unsigned char* bytes, uint32_t length, unsigned char* out);
    static char* GetMD5(const unsigned char* bytes, uint32_t length);

protected:
    void Transform(const unsigned char* block);

private:
    unsigned char m_lpszBuffer[64];
    uint32_t m_nCount[2];  // bit count, low word first
    uint32_t m_lMD5[4];
};

#endif
