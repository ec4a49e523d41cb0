#include "Brix2TokenText.h"

#include "BrixCodes.h"

namespace Brix2 {

const char* tokenErrorMessage(int status)
{
    if (status == kLoginFailed || status == 1326)
        return "The PIN is incorrect.";
    return "A token error occurred.";
}

} // namespace Brix2
