#include "framing/FrameCompression.h"

#include <limits>
#include <string>

#include <Poco/Exception.h>
#include <lz4.h>

#include "framing/LittleEndian.h"

namespace quilox
{
namespace FrameCompression
{
namespace
{
const std::size_t kPrefix = 4;
}

std::size_t bound(std::size_t length)
{
    if (length > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        throw Poco::InvalidArgumentException("Payload of " + std::to_string(length) +
                                             " bytes is too large to compress");
    return kPrefix + static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(length)));
}

std::size_t compress(const unsigned char* data, std::size_t length, unsigned char* out, std::size_t room)
{
    if (room < bound(length))
        throw Poco::InvalidArgumentException("No room for the compressed payload");
    le::put32(out, static_cast<std::uint32_t>(length));
    const std::size_t limit = room - kPrefix;
    const int capacity = limit > static_cast<std::size_t>(std::numeric_limits<int>::max())
                             ? std::numeric_limits<int>::max()
                             : static_cast<int>(limit);
    const char empty = 0;
    const char* source = length > 0 ? reinterpret_cast<const char*>(data) : &empty;
    const int written = LZ4_compress_default(source, reinterpret_cast<char*>(out + kPrefix),
                                             static_cast<int>(length), capacity);
    if (written <= 0)
        throw Poco::IOException("LZ4 compression failed");
    return kPrefix + static_cast<std::size_t>(written);
}

Utilities::Binary decompress(const unsigned char* body, std::size_t length, std::uint32_t maximum)
{
    if (length < kPrefix)
        throw Poco::ProtocolException("Compressed frame body of " + std::to_string(length) +
                                      " bytes lacks its 4-byte raw length");
    const std::uint32_t raw = le::get32(body);
    if (raw > maximum)
        throw Poco::ProtocolException("Compressed frame body announces " + std::to_string(raw) +
                                      " bytes, above the limit of " + std::to_string(maximum));
    const std::size_t blockLength = length - kPrefix;
    if (blockLength > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw Poco::ProtocolException("Compressed frame body is too large");
    Utilities::Binary payload(raw, 0);
    char spare = 0;
    char* target = raw > 0 ? reinterpret_cast<char*>(payload.data()) : &spare;
    const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(body + kPrefix), target,
                                             static_cast<int>(blockLength), static_cast<int>(raw));
    if (produced < 0 || static_cast<std::uint32_t>(produced) != raw)
        throw Poco::ProtocolException("Compressed frame body does not decompress to its " +
                                      std::to_string(raw) + " announced bytes");
    return payload;
}
} // namespace FrameCompression
} // namespace quilox
