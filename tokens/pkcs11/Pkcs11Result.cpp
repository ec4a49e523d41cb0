/*
 * Turns Cryptoki results into exceptions: four PIN results have their own text and the rest share
 * a general one.
 */
#include "Pkcs11Result.h"

#include "TokenExceptions.h"

namespace TokenLib {

std::string Pkcs11Result::getErrorMessage(CK_RV code)
{
    switch (code) {
    case CKR_PIN_INCORRECT:
        return "The PIN is incorrect.";
    case CKR_PIN_INVALID:
        return "The PIN doesn't meet complexity requirements.";
    case CKR_PIN_LEN_RANGE:
        return "The PIN is too short.";
    case CKR_PIN_LOCKED:
        return "The token PIN is locked.";
    default:
        return "A token error occurred.";
    }
}

void Pkcs11Result::verify(CK_RV code)
{
    // libp11 may have initialised the shared module first, so that result counts as success.
    if (code == CKR_OK || code == CKR_CRYPTOKI_ALREADY_INITIALIZED)
        return;
    throw TokenException(getErrorMessage(code), static_cast<int>(code));
}

} // namespace TokenLib
