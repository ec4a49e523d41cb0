#include "framing/FrameCipher.h"

#include <Poco/Exception.h>

#include "Crypto/CryptoException.h"

namespace quilox
{
FrameCipher::FrameCipher(const Utilities::Binary& key)
    : mEngine(Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc))
{
    mEngine->setKey(key);
    mEngine->setPaddingState(true);
    mIv = Utilities::Binary(static_cast<unsigned int>(mEngine->ivLength()), 0);
}

int FrameCipher::requiredSize(int length) const
{
    return mEngine->requiredOutputBufferSize(length);
}

int FrameCipher::encrypt(unsigned char* data, int length)
{
    return mEngine->encrypt(data, length, data, mIv);
}

Utilities::Binary FrameCipher::decrypt(const unsigned char* data, int length)
{
    const int block = mEngine->blockSize();
    if (length <= 0 || length % block != 0)
        throw Poco::ProtocolException("Encrypted frame body of " + std::to_string(length) +
                                      " bytes is not a whole number of " + std::to_string(block) +
                                      "-byte blocks");
    Utilities::Binary plain(static_cast<unsigned int>(length), 0);
    int plainLength = 0;
    try
    {
        plainLength = mEngine->decrypt(data, length, plain.data(), mIv);
    }
    catch (const Crypto::CryptoException&)
    {
        throw Poco::ProtocolException("Encrypted frame body does not decrypt under the session key");
    }
    plain.resize(static_cast<unsigned int>(plainLength), 0, true);
    return plain;
}
} // namespace quilox
