// KV key slots, host ciphers, serial number, name and the information block.

#include <cstring>

#include "BrixCodes.h"
#include "BrixRun.h"

using namespace Brix2;

namespace {

bool slotOk(const BrixHID* object, int slot)
{
    return slot >= 0 && slot < object->kvSlots && slot <= 0xFF;
}

int kvCrypt(BrixHID* object, int code, int slot, const unsigned char* input, unsigned char* output)
{
    if (!object || !input || !output)
        return EINVAL;
    if (!slotOk(object, slot))
        return kInvalidAccess;
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        Block in = toBlock(input);
        Block result{};
        const int error = commands.kvCrypt(code, static_cast<unsigned char>(slot), in, result);
        if (error == 0)
            std::memcpy(output, result.data(), result.size());
        wipe(in);
        wipe(result);
        return error;
    });
}

int customCrypt(BrixHID* object, bool encrypt, const unsigned char* key, const unsigned char* input,
                unsigned char* output)
{
    if (!object || !key || !input || !output)
        return EINVAL;
    const int result = runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        return commands.opening(encrypt ? 0x31 : 0x33, 0);
    });
    if (result != 0)
        return result;
    return encrypt ? EncBlock(key, input, output) : DecBlock(key, input, output);
}

int readInformation(BrixHID* object, Block& info)
{
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) { return commands.information(info); });
}

} // namespace

int SetKV(BrixHID* object, int slot, const unsigned char* key)
{
    if (!object || !key)
        return EINVAL;
    if (!slotOk(object, slot))
        return kInvalidAccess;
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        Block block = toBlock(key);
        const int error = commands.setKv(static_cast<unsigned char>(slot), block);
        wipe(block);
        return error;
    });
}

int EncByKV(BrixHID* object, int slot, const unsigned char* input, unsigned char* output)
{
    return kvCrypt(object, 0x71, slot, input, output);
}

int DecByKV(BrixHID* object, int slot, const unsigned char* input, unsigned char* output)
{
    return kvCrypt(object, 0x73, slot, input, output);
}

int EncByCustomKey(BrixHID* object, const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    return customCrypt(object, true, key, input, output);
}

int DecByCustomKey(BrixHID* object, const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    return customCrypt(object, false, key, input, output);
}

int EncBlock(const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    if (!key || !input || !output)
        return EINVAL;
    Block k = toBlock(key);
    Block in = toBlock(input);
    Block out = aesEncrypt(k, in);
    std::memcpy(output, out.data(), out.size());
    wipe(k);
    wipe(in);
    wipe(out);
    return 0;
}

int DecBlock(const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    if (!key || !input || !output)
        return EINVAL;
    Block k = toBlock(key);
    Block in = toBlock(input);
    Block out = aesDecrypt(k, in);
    std::memcpy(output, out.data(), out.size());
    wipe(k);
    wipe(in);
    wipe(out);
    return 0;
}

int k2_GetSerialNumber(BrixHID* object, unsigned char* buffer)
{
    if (!buffer)
        return EINVAL;
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        unsigned char serial[6];
        const int error = commands.serialNumber(serial);
        if (error == 0)
            std::memcpy(buffer, serial, sizeof serial);
        return error;
    });
}

int k2_SetModuleName(BrixHID* object, const char* name)
{
    if (!name)
        return EINVAL;
    unsigned char stored[kNameSize] = {};
    std::memcpy(stored, name, strnlen(name, kNameSize - 1));
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        if (int error = commands.protectedWrite(0x58, kNameAddress, stored, 16))
            return error;
        return commands.protectedWrite(0x58, kNameAddress + 16, stored + 16, 16);
    });
}

int k2_GetModuleName(BrixHID* object, char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return EINVAL;
    Block first{}, second{};
    const int result = runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        if (int error = commands.plainRead(0x59, kNameAddress, first))
            return error;
        return commands.plainRead(0x59, kNameAddress + 16, second);
    });
    if (result != 0)
        return result;
    char name[kNameSize];
    std::memcpy(name, first.data(), 16);
    std::memcpy(name + 16, second.data(), 16);
    const std::size_t length = strnlen(name, kNameSize);
    if (length == kNameSize)
        return EBADMSG;
    const std::size_t copied = length < size ? length : size - 1;
    std::memcpy(buffer, name, copied);
    buffer[copied] = '\0';
    return 0;
}

int GetMemoryInfo(BrixHID* object, int* first, int* second, int* third)
{
    if (!first || !second || !third)
        return EINVAL;
    Block info{};
    if (const int error = readInformation(object, info))
        return error;
    *first = info[4] | info[5] << 8;
    *second = info[8] | info[9] << 8;
    *third = info[12] | info[13] << 8;
    return 0;
}

int GetVersionInfo(BrixHID* object, int* version, int* flag1, int* flag2, int* flag3, int* flag4)
{
    if (!version || !flag1 || !flag2 || !flag3 || !flag4)
        return EINVAL;
    Block info{};
    if (const int error = readInformation(object, info))
        return error;
    *version = info[14];
    *flag1 = (info[1] >> 6) & 1;
    *flag2 = (info[1] >> 7) & 1;
    *flag3 = (info[1] >> 5) & 1;
    *flag4 = (info[1] >> 4) & 1;
    return 0;
}

int GetKeyCount(BrixHID* object, int* first, int* second)
{
    if (!first || !second)
        return EINVAL;
    Block info{};
    if (const int error = readInformation(object, info))
        return error;
    *first = ((info[0] >> 4) & 7) * 16;
    *second = (info[0] & 7) * 16;
    return 0;
}
