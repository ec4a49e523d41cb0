#pragma once

#include "status/Brix3Codes.h"

namespace Brix3 {

// The text of any status: card status words, the library's codes, success.
const char* GetErrorText(Status code);

} // namespace Brix3
