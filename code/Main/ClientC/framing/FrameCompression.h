#pragma once

#include <cstddef>
#include <cstdint>

#include "Utilities/Binary.h"

namespace quilox
{
// Compressed frame bodies: the raw length as 4 little-endian bytes, then one LZ4 block.
namespace FrameCompression
{
// Room a compressed body of length raw bytes may need; Poco::InvalidArgumentException when
// LZ4 cannot take that much.
std::size_t bound(std::size_t length);

// Writes the compressed body of data to out (bound(length) bytes of room); returns its size.
std::size_t compress(const unsigned char* data, std::size_t length, unsigned char* out, std::size_t room);

// The raw bytes of a compressed body. Poco::ProtocolException when the length prefix is missing,
// announces more than maximum bytes, or the block does not decompress to exactly that length.
Utilities::Binary decompress(const unsigned char* body, std::size_t length, std::uint32_t maximum);
} // namespace FrameCompression
} // namespace quilox
