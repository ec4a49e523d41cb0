#include "Crypto/CryptoException.h"

#include <typeinfo>

namespace Crypto {

POCO_IMPLEMENT_EXCEPTION(CryptoException, Poco::Exception, "Cryptography exception")

} // namespace Crypto
