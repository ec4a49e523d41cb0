#include "Crypto/DigestEngine.h"

namespace Crypto {

DigestEngine::DigestEngine() = default;

DigestEngine::~DigestEngine() = default;

Utilities::Binary DigestEngine::digest(const unsigned char* data, int length)
{
    digestInit();
    digestUpdate(data, length);
    return digestFinal();
}

Utilities::Binary DigestEngine::hmac(const unsigned char* data, int length)
{
    hmacInit();
    hmacUpdate(data, length);
    return hmacFinal();
}

void DigestEngine::setKey(const Utilities::Binary& key)
{
    mKey = key;
}

const Utilities::Binary& DigestEngine::key() const
{
    return mKey;
}

} // namespace Crypto
