#pragma once

#include <cstddef>
#include <cstdint>

namespace Brix3 {

// CRC-32 register with the reflected polynomial 0xEDB88320, start 0xFFFFFFFF and no final
// inversion (the JAMCRC form), as secure messaging seals commands and responses.
std::uint32_t crc32Register(const unsigned char* data, std::size_t length);

} // namespace Brix3
