/*
 * Holds the key and padding state shared by the engines and builds the one-call encrypt and
 * decrypt from the init, update and final steps that a derived class supplies.
 */
#include "Crypto/CipherEngine.h"

#include "Crypto/CryptoException.h"

namespace Crypto {

CipherEngine::CipherEngine() = default;

CipherEngine::~CipherEngine() = default;

void CipherEngine::setKey(const Utilities::Binary& key)
{
    if (key.length() < static_cast<unsigned int>(keyLength()))
        throw CryptoException("Invalid Cipher Key", 0);
    mKey = key;
}

const Utilities::Binary& CipherEngine::key() const
{
    return mKey;
}

void CipherEngine::setPaddingState(bool padding)
{
    mPaddingState = padding;
}

int CipherEngine::requiredOutputBufferSize(int length) const
{
    // The extra block leaves room for padding: with 16-byte blocks, 32 bytes of input reserve 48.
    return length + blockSize();
}

int CipherEngine::encrypt(const unsigned char* in, int length, unsigned char* out, const Utilities::Binary& iv)
{
    encryptInit(iv);
    const int written = encryptUpdate(in, length, out);
    // The final step writes directly behind the update output, and the sum is the total length.
    return written + encryptFinal(out + written);
}

int CipherEngine::decrypt(const unsigned char* in, int length, unsigned char* out, const Utilities::Binary& iv)
{
    decryptInit(iv);
    const int written = decryptUpdate(in, length, out);
    return written + decryptFinal(out + written);
}

} // namespace Crypto
