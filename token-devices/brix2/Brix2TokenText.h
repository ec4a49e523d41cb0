#pragma once

namespace Brix2 {

// The token layer's text for a device status: a wrong PIN (the library's 263, or 1326) reads
// "The PIN is incorrect.", anything else "A token error occurred.".
const char* tokenErrorMessage(int status);

} // namespace Brix2
