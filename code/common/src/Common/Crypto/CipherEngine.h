#pragma once

#include "Utilities/Binary.h"

#include <memory>

namespace Crypto {

// Symmetric encryption by cipher number, in one call or in init/update/final steps.
// Input and output may be the same array. One thread at a time per engine.
class CipherEngine
{
public:
    // A fixed underlying type, so any number may be passed and refused by create().
    enum Cipher : int
    {
        Null = 0,
        DesEcb = 1,
        DesCbc = 2,
        DesEdeEcb = 3,
        DesEdeCbc = 4,
        DesEde3Ecb = 5,
        DesEde3Cbc = 6,
        Aes128Ecb = 7,
        Aes128Cbc = 8,
        Aes128Ctr = 9,
        Aes192Ecb = 10,
        Aes192Cbc = 11,
        Aes192Ctr = 12,
        Aes256Ecb = 13,
        Aes256Cbc = 14,
        Aes256Ctr = 15,
        Zelk128Ecb = 16,
        Zelk128Cbc = 17,
        Zelk2FastEcb = 18,
        Zelk2FastCbc = 19,
    };

    // A new engine for the number; Poco::InvalidArgumentException for any other number.
    // The engine starts with a random key and padding on.
    static std::unique_ptr<CipherEngine> create(Cipher cipher);

    virtual ~CipherEngine();

    virtual int keyLength() const = 0;
    virtual int ivLength() const = 0;
    virtual int blockSize() const = 0;

    virtual void encryptInit(const Utilities::Binary& iv) = 0;
    virtual int encryptUpdate(const unsigned char* in, int length, unsigned char* out) = 0;
    virtual int encryptFinal(unsigned char* out) = 0;
    virtual void decryptInit(const Utilities::Binary& iv) = 0;
    virtual int decryptUpdate(const unsigned char* in, int length, unsigned char* out) = 0;
    virtual int decryptFinal(unsigned char* out) = 0;

    // A key shorter than keyLength() raises CryptoException "Invalid Cipher Key" and keeps the
    // previous key; a longer one is stored whole and its first keyLength() bytes are used.
    void setKey(const Utilities::Binary& key);
    const Utilities::Binary& key() const;
    void setPaddingState(bool padding);

    // Output space enough to encrypt or decrypt length bytes in one run.
    int requiredOutputBufferSize(int length) const;

    // One whole run; return the number of bytes written to out.
    int encrypt(const unsigned char* in, int length, unsigned char* out, const Utilities::Binary& iv);
    int decrypt(const unsigned char* in, int length, unsigned char* out, const Utilities::Binary& iv);

protected:
    CipherEngine();
    CipherEngine(const CipherEngine&) = delete;
    CipherEngine& operator=(const CipherEngine&) = delete;

    Utilities::Binary mKey;
    bool mPaddingState = true;
};

} // namespace Crypto
