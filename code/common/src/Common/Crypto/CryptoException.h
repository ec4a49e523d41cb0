#pragma once

#include <Poco/Exception.h>

namespace Crypto {

// Raised by the cipher and digest engines; its user text is "Cryptography exception".
POCO_DECLARE_EXCEPTION(, CryptoException, Poco::Exception)

} // namespace Crypto
