// Hexadecimal texts of fixed-size secrets and codes.
#ifndef CRYPTO_HEX_TEXT_H
#define CRYPTO_HEX_TEXT_H

#include <cstddef>

namespace crlib {

// True when text is exactly 2 * size hexadecimal digits (either case); then out holds the bytes.
bool exactHex(const char* text, unsigned char* out, size_t size);

}  // namespace crlib

#endif
