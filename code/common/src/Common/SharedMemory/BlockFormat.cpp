/*
 * Turns messages into entries of a shared memory block and parses such a block back. Numbers are
 * copied in the host's byte order, so both sides must use the same one.
 */
#include "SharedMemory/BlockFormat.h"

#include <cstring>

namespace quilox
{
namespace BlockFormat
{
void writeEntry(unsigned char* at, const SharedMemoryMessage& message)
{
    const std::uint16_t type = message.first;
    const std::uint32_t length = message.second.length();
    // Entries follow each other without padding, so the numbers can be unaligned and have to be
    // copied bytewise.
    std::memcpy(at, &type, sizeof(type));
    std::memcpy(at + sizeof(type), &length, sizeof(length));
    if (length != 0)
    {
        std::memcpy(at + kEntryHeaderSize, message.second.data(), length);
    }
}

bool parseBlock(const unsigned char* block, std::size_t length, std::list<SharedMemoryMessage>& out)
{
    // Collected separately, so a damaged later entry leaves the caller's list untouched.
    std::list<SharedMemoryMessage> parsed;
    std::size_t offset = 0;
    while (offset < length)
    {
        if (length - offset < kEntryHeaderSize)
        {
            return false;
        }
        std::uint16_t type = 0;
        std::uint32_t payloadLength = 0;
        std::memcpy(&type, block + offset, sizeof(type));
        std::memcpy(&payloadLength, block + offset + sizeof(type), sizeof(payloadLength));
        offset += kEntryHeaderSize;
        // The offset never exceeds the length here, so the subtraction cannot wrap, whereas adding
        // an untested payload length to the offset might.
        if (payloadLength > length - offset)
        {
            return false;
        }
        parsed.emplace_back(type, Utilities::Binary(block + offset, payloadLength));
        offset += payloadLength;
    }
    out.splice(out.end(), parsed);
    return true;
}
} // namespace BlockFormat
} // namespace quilox
