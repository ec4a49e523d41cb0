#pragma once

#include <memory>

#include "Crypto/CipherEngine.h"
#include "Utilities/Binary.h"

namespace quilox
{
// Body encryption of a frame: zelk2fast in CBC mode, an all-zero IV and PKCS#7 padding.
class FrameCipher
{
public:
    // A key shorter than the cipher's raises Crypto::CryptoException.
    explicit FrameCipher(const Utilities::Binary& key);

    // Bytes the ciphertext of length bytes may need.
    int requiredSize(int length) const;
    // Encrypts in place; data must have requiredSize(length) bytes of room. Returns the new length.
    int encrypt(unsigned char* data, int length);
    // The plaintext of a received body; a body that is not whole blocks or whose padding is
    // wrong raises Poco::ProtocolException.
    Utilities::Binary decrypt(const unsigned char* data, int length);

private:
    std::unique_ptr<Crypto::CipherEngine> mEngine;
    Utilities::Binary mIv;
};
} // namespace quilox
