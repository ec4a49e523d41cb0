#include <cstddef>
#include <cstdint>
#include <list>

#include "SharedMemory/BlockFormat.h"

// Whatever the bytes, parsing stays inside them, and an accepted block accounts for every byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::list<quilox::SharedMemoryMessage> messages;
    if (quilox::BlockFormat::parseBlock(data, size, messages))
    {
        std::size_t total = 0;
        for (const auto& message : messages)
        {
            total += static_cast<std::size_t>(quilox::BlockFormat::entrySize(message.second));
        }
        if (total != size)
        {
            __builtin_trap();
        }
    }
    else if (!messages.empty())
    {
        __builtin_trap();
    }
    return 0;
}
