#include "OpenSslError.h"

#include <openssl/err.h>

namespace credwright {

std::string getOpenSslError() {
    char buffer[256] = {};
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        ERR_error_string_n(code, buffer, sizeof(buffer));
    }
    ERR_clear_error();
    const std::string text(buffer);
    return text.empty() ? "Unknown OpenSSL error" : text;
}

}  // namespace credwright
