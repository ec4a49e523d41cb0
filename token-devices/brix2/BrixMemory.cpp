// Memory areas: free, user (with the host keystream), developer and the maker's reserved area.

#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "BrixCodes.h"
#include "BrixRun.h"
#include "UserKeystream.h"

using namespace Brix2;

namespace {

enum class Area { Free, User, Developer };

int readBlock(BrixCommands& commands, Area area, unsigned address, Block& out)
{
    switch (area) {
    case Area::Free:
        return commands.plainRead(0x55, address, out);
    case Area::User:
        return commands.protectedRead(0x41, address, out);
    default:
        return commands.protectedRead(0x51, address, out);
    }
}

int writeBlock(BrixCommands& commands, Area area, unsigned address, const unsigned char* data, unsigned count)
{
    switch (area) {
    case Area::Free:
        return commands.freeWrite(address, data, count);
    case Area::User:
        return commands.protectedWrite(0x40, address, data, count);
    default:
        return commands.protectedWrite(0x50, address, data, count);
    }
}

// One part of at most one aligned block, tried once more after dropping any late reply. After a
// time-out the reply may still be on its way: it is awaited (one more reply wait) and dropped, so
// that it is not taken for the answer to the second try.
template <typename Operation>
int withRetry(const BrixHID& object, HidTransport& transport, Operation&& operation)
{
    int result = operation();
    if (result != 0) {
        transport.discardInput(result == ETIMEDOUT ? object.env.replyTimeout : std::chrono::milliseconds(0));
        result = operation();
    }
    return result;
}

// Copies the range through the module in pieces of at most 64 bytes, each under its own lock.
int transfer(BrixHID* object, Area area, bool write, unsigned address, unsigned length, unsigned char* bytes)
{
    for (unsigned offset = 0; offset < length;) {
        const unsigned piece = length - offset < 64 ? length - offset : 64;
        const int result = runLocked(object, [&](BrixCommands& commands, HidTransport& transport) {
            unsigned position = address + offset;
            const unsigned end = position + piece;
            while (position < end) {
                const unsigned blockStart = position & ~15u;
                const unsigned blockEnd = blockStart + 16 < end ? blockStart + 16 : end;
                const unsigned count = blockEnd - position;
                unsigned char* part = bytes + (position - address);
                int error = 0;
                if (write) {
                    error = withRetry(*object, transport, [&] { return writeBlock(commands, area, position, part, count); });
                } else {
                    Block block{};
                    error = withRetry(*object, transport, [&] { return readBlock(commands, area, blockStart, block); });
                    if (error == 0)
                        std::memcpy(part, block.data() + (position - blockStart), count);
                    wipe(block);
                }
                if (error)
                    return error;
                position = blockEnd;
            }
            return 0;
        });
        if (result)
            return result;
        offset += piece;
    }
    return 0;
}

int checkRange(BrixHID* object, unsigned address, unsigned length, const void* bytes)
{
    if (!object || (length > 0 && !bytes))
        return EINVAL;
    if (address > kAddressSpace || length > kAddressSpace - address)
        return EINVAL;
    return 0;
}

int readMemory(BrixHID* object, Area area, unsigned address, unsigned length, unsigned char* buffer)
{
    if (const int error = checkRange(object, address, length, buffer))
        return error;
    std::vector<unsigned char> copy(length);
    const int result = transfer(object, area, false, address, length, copy.data());
    if (result == 0 && length > 0)
        std::memcpy(buffer, copy.data(), length);
    OPENSSL_cleanse(copy.data(), copy.size());
    return result;
}

int writeMemory(BrixHID* object, Area area, unsigned address, unsigned length, const unsigned char* data)
{
    if (const int error = checkRange(object, address, length, data))
        return error;
    std::vector<unsigned char> copy(data, data + length);
    const int result = transfer(object, area, true, address, length, copy.data());
    OPENSSL_cleanse(copy.data(), copy.size());
    return result;
}

// The keystream key and derive(key) for user memory.
int userKeys(BrixHID* object, const unsigned char* key, Block& streamKey, Block& derived)
{
    if (const int error = object->settings.load(object->env.settingsFile, object->env.settingsOwner))
        return error;
    streamKey = key ? toBlock(key) : object->settings.userMemoryKey();
    derived = aesEncrypt(streamKey, object->settings.derivationBlock());
    return 0;
}

} // namespace

int ReadSorvaneticsMemory(BrixHID*, unsigned, unsigned, unsigned char*)
{
    return kNotSupported;
}

int WriteSorvaneticsMemory(BrixHID*, unsigned, unsigned, const unsigned char*)
{
    return kNotSupported;
}

int ReadFreeMemory(BrixHID* object, unsigned address, unsigned length, unsigned char* buffer)
{
    return readMemory(object, Area::Free, address, length, buffer);
}

int WriteFreeMemory(BrixHID* object, unsigned address, unsigned length, const unsigned char* data)
{
    return writeMemory(object, Area::Free, address, length, data);
}

int ReadDeveloperMemory(BrixHID* object, unsigned address, unsigned length, unsigned char* buffer)
{
    return readMemory(object, Area::Developer, address, length, buffer);
}

int WriteDeveloperMemory(BrixHID* object, unsigned address, unsigned length, const unsigned char* data)
{
    return writeMemory(object, Area::Developer, address, length, data);
}

int ReadUserMemoryWithKey(BrixHID* object, unsigned address, unsigned length, const unsigned char* key,
                          unsigned char* buffer)
{
    if (const int error = checkRange(object, address, length, buffer))
        return error;
    Block streamKey{}, derived{};
    if (const int error = userKeys(object, key, streamKey, derived))
        return error;
    object->userMemoryMode = true;
    std::vector<unsigned char> copy(length);
    int result = transfer(object, Area::User, false, address, length, copy.data());
    object->userMemoryMode = false;
    if (result == 0 && length > 0) {
        applyUserKeystream(streamKey, derived, address, copy.data(), length);
        std::memcpy(buffer, copy.data(), length);
    }
    OPENSSL_cleanse(copy.data(), copy.size());
    wipe(streamKey);
    wipe(derived);
    return result;
}

int WriteUserMemoryWithKey(BrixHID* object, unsigned address, unsigned length, const unsigned char* key,
                           const unsigned char* data)
{
    if (const int error = checkRange(object, address, length, data))
        return error;
    Block streamKey{}, derived{};
    if (const int error = userKeys(object, key, streamKey, derived))
        return error;
    std::vector<unsigned char> copy(data, data + length);
    if (length > 0)
        applyUserKeystream(streamKey, derived, address, copy.data(), length);
    object->userMemoryMode = true;
    const int result = transfer(object, Area::User, true, address, length, copy.data());
    object->userMemoryMode = false;
    OPENSSL_cleanse(copy.data(), copy.size());
    wipe(streamKey);
    wipe(derived);
    return result;
}

int ReadUserMemory(BrixHID* object, unsigned address, unsigned length, unsigned char* buffer)
{
    return ReadUserMemoryWithKey(object, address, length, nullptr, buffer);
}

int WriteUserMemory(BrixHID* object, unsigned address, unsigned length, const unsigned char* data)
{
    return WriteUserMemoryWithKey(object, address, length, nullptr, data);
}
