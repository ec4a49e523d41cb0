/*
 * Supplies the 32-bit random values that uniformRandomInRange feeds to its distribution, throwing
 * when OpenSSL cannot deliver.
 */
#include "Utilities/RandomRange.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <string>

namespace qcl {

SecureRandomBits::result_type SecureRandomBits::operator()()
{
    unsigned char bytes[sizeof(result_type)];
    if (RAND_bytes(bytes, sizeof bytes) < 1) {
        char text[256] = {0};
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        throw std::runtime_error(std::string("Failed to draw random bytes: ") + text);
    }
    result_type value = 0;
    // The first byte ends up highest: 01 02 03 04 gives 0x01020304.
    for (unsigned char b : bytes)
        value = (value << 8) | b;
    return value;
}

} // namespace qcl
