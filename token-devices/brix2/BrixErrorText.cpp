#include <cstring>

#include "BrixCodes.h"
#include "brix2_hid_protocol.h"

namespace {

const char* libraryText(int code)
{
    switch (code) {
    case Brix2::kInvalidCode:
        return "Invalid code.";
    case Brix2::kBurnt:
        return "Modules is burnt!";
    case Brix2::kOpenFailed:
        return "Brix open failed!";
    case Brix2::kNotReady:
        return "Brix not ready";
    case Brix2::kBadCommand:
        return "Bad command";
    case Brix2::kInvalidAccess:
        return "Invalid access";
    case Brix2::kNotSupported:
        return "This feature is not supported";
    case Brix2::kLoginFailed:
        return "Login failed";
    default:
        return "Unknown error code!";
    }
}

} // namespace

const char* k2_GetErrorText(int code, char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return buffer;
    char system[256];
    const char* text = nullptr;
    if (code < 256) {
        // The GNU strerror_r answers a pointer that need not be the given buffer.
        text = strerror_r(code, system, sizeof system);
    } else {
        text = libraryText(code);
    }
    // Like strncpy: no terminator when the text fills the whole buffer.
    std::strncpy(buffer, text, size);
    return buffer;
}
