#pragma once

#include <string>

#include "Cryptoki.h"

namespace TokenLib {

// The check of Cryptoki results: anything but CKR_OK and CKR_CRYPTOKI_ALREADY_INITIALIZED
// throws TokenLib::TokenException with the result's text and the result as code.
class Pkcs11Result
{
public:
    static std::string getErrorMessage(CK_RV code);
    static void verify(CK_RV code);
};

} // namespace TokenLib
