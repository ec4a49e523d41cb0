#include "Crypto/DigestEngine.h"

#include "Crypto/OpenSSLDigestEngine.h"

namespace Crypto {

std::unique_ptr<DigestEngine> DigestEngine::create(Algorithm algorithm)
{
    return std::make_unique<OpenSSLDigestEngine>(algorithm);
}

} // namespace Crypto
