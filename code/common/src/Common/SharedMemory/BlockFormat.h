#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "SharedMemory/SharedMemoryMessage.h"

namespace quilox
{
namespace BlockFormat
{
// Region: full flag (1 byte), block length (4 bytes), block.
constexpr std::size_t kFlagOffset = 0;
constexpr std::size_t kLengthOffset = 1;
constexpr std::size_t kRegionHeaderSize = 5;
// Entry: type (2 bytes), payload length (4 bytes), payload.
constexpr std::size_t kEntryHeaderSize = 6;

constexpr std::uint8_t kEmpty = 0;
constexpr std::uint8_t kFull = 1;

// Bytes one message takes in a block.
inline std::uint64_t entrySize(const Utilities::Binary& payload)
{
    return kEntryHeaderSize + static_cast<std::uint64_t>(payload.length());
}

// Writes the message's entry at `at`, which has room for entrySize(payload) bytes.
void writeEntry(unsigned char* at, const SharedMemoryMessage& message);

// Parses a whole block. Appends its messages to `out` and returns true only when every entry
// lies inside the block and the last one ends exactly at its end; otherwise `out` is unchanged.
bool parseBlock(const unsigned char* block, std::size_t length, std::list<SharedMemoryMessage>& out);
} // namespace BlockFormat
} // namespace quilox
