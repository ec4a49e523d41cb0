#include "Crypto/CipherEngine.h"

#include "Crypto/CryptoException.h"
#include "Crypto/CustomCipherEngine.h"
#include "Crypto/OpenSSLCipherEngine.h"

namespace Crypto {

std::unique_ptr<CipherEngine> CipherEngine::create(Cipher cipher)
{
    if (cipher >= Zelk128Ecb && cipher <= Zelk2FastCbc)
        return std::make_unique<CustomCipherEngine>(cipher);
    return std::make_unique<OpenSSLCipherEngine>(cipher);
}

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
    return length + blockSize();
}

int CipherEngine::encrypt(const unsigned char* in, int length, unsigned char* out, const Utilities::Binary& iv)
{
    encryptInit(iv);
    const int written = encryptUpdate(in, length, out);
    return written + encryptFinal(out + written);
}

int CipherEngine::decrypt(const unsigned char* in, int length, unsigned char* out, const Utilities::Binary& iv)
{
    decryptInit(iv);
    const int written = decryptUpdate(in, length, out);
    return written + decryptFinal(out + written);
}

} // namespace Crypto
