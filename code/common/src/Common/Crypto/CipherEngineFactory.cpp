#include "Crypto/CipherEngine.h"

#include "Crypto/CustomCipherEngine.h"
#include "Crypto/OpenSSLCipherEngine.h"

namespace Crypto {

std::unique_ptr<CipherEngine> CipherEngine::create(Cipher cipher)
{
    if (cipher >= Zelk128Ecb && cipher <= Zelk2FastCbc)
        return std::make_unique<CustomCipherEngine>(cipher);
    return std::make_unique<OpenSSLCipherEngine>(cipher);
}

} // namespace Crypto
