#pragma once

#include "status/Brix3Codes.h"

#include <cstddef>
#include <cstdint>

namespace Brix3 {

// Key bytes an algorithm code needs (0 for a code secure messaging does not know).
std::size_t algorithmKeyLength(std::uint8_t algorithm);
// Block size of an algorithm code: 8 for DES and 3DES, else 16.
std::size_t algorithmBlockSize(std::uint8_t algorithm);
// CBC with an all-zero IV and no padding; `length` is a multiple of the block size.
// 0, 4145 for an unknown code or one OpenSSL cannot provide, 4121 when zelk2 fails, 4133 when
// OpenSSL fails.
Status cbcZeroIv(std::uint8_t algorithm, const unsigned char* key, const unsigned char* in, std::size_t length,
                 unsigned char* out, bool encrypt);

} // namespace Brix3
