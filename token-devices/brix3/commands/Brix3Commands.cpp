#include "commands/Brix3Commands.h"

#include "library/Brix3Library.h"
#include "securemessaging/Brix3SecureMessaging.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace Brix3 {

namespace {

constexpr std::size_t kInjectionBytes = 255;

Status statusOf(const unsigned char* response, std::size_t length)
{
    return static_cast<Status>(response[length - 2] << 8 | response[length - 1]);
}

Status openContext(DeviceContext* context)
{
    return ValidateDeviceContext(context, true);
}

// A command that returns nothing but its status.
Status simple(DeviceContext* context, bool proprietary, unsigned char ins, unsigned char p1, unsigned char p2,
              const unsigned char* data = nullptr, std::size_t lc = 0)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    return exchange(context, buildCommand(commandClass(*context, proprietary), ins, p1, p2, data, lc, 0), 0, nullptr,
                    nullptr);
}

// Reads a fixed-length answer into buffer.
Status fixed(DeviceContext* context, bool proprietary, unsigned char ins, unsigned char* buffer, std::size_t length)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    return exchangeExact(context, buildCommand(commandClass(*context, proprietary), ins, 0, 0, nullptr, 0, length),
                         length, buffer);
}

// 5E old-length old 5E new-length new, as reference-data commands carry them.
std::vector<unsigned char> pairTemplate(const unsigned char* first, std::size_t firstLength,
                                        const unsigned char* second, std::size_t secondLength)
{
    std::vector<unsigned char> data;
    data.push_back(0x5E);
    data.push_back(static_cast<unsigned char>(firstLength));
    data.insert(data.end(), first, first + firstLength);
    if (second != nullptr) {
        data.push_back(0x5E);
        data.push_back(static_cast<unsigned char>(secondLength));
        data.insert(data.end(), second, second + secondLength);
    }
    return data;
}

Status changeReference(DeviceContext* context, bool proprietary, unsigned char reference, const unsigned char* oldData,
                       std::size_t oldLength, const unsigned char* newData, std::size_t newLength)
{
    if (oldData == nullptr || newData == nullptr || oldLength == 0 || newLength == 0 || oldLength > 255
        || newLength > 255) {
        return kBadArgument;
    }
    std::vector<unsigned char> data = pairTemplate(oldData, oldLength, newData, newLength);
    const Status status = simple(context, proprietary, 0x24, 0, reference, data.data(), data.size());
    OPENSSL_cleanse(data.data(), data.size());
    return status;
}

Status dataInDataOut(DeviceContext* context, unsigned char p1, unsigned char p2, const unsigned char* input,
                     std::size_t length, unsigned char* output, std::size_t* outputLength)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    if (input == nullptr || length == 0 || length > kMaxTransfer || output == nullptr || outputLength == nullptr
        || *outputLength == 0 || *outputLength > kMaxTransfer) {
        return kBadArgument;
    }
    return exchange(context, buildCommand(commandClass(*context, false), 0x2A, p1, p2, input, length, *outputLength),
                    *outputLength, output, outputLength);
}

} // namespace

unsigned char commandClass(const DeviceContext& context, bool proprietary)
{
    const unsigned channel = context.channel;
    unsigned cla = channel < 4 ? (context.smClass | channel) : ((context.smClass | channel | 0x40) - 4);
    if (proprietary) {
        cla |= 0x80;
    }
    return static_cast<unsigned char>(cla);
}

std::vector<unsigned char> buildCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                                        const unsigned char* data, std::size_t lc, std::size_t le)
{
    const bool extended = lc > 255 || le > 255;
    const std::size_t lcBytes = lc > 0 ? (extended ? 3 : 1) : 0;
    const std::size_t leBytes = le > 0 ? (extended ? (lc > 0 ? 2 : 3) : 1) : 0;
    // Made at its whole size: a growth would leave the data (a PIN, a key, a plain text) behind unwiped.
    std::vector<unsigned char> command(4 + lcBytes + lc + leBytes);
    command[0] = cla;
    command[1] = ins;
    command[2] = p1;
    command[3] = p2;
    std::size_t at = 4;
    if (lc > 0) {
        if (extended) {
            command[at++] = 0;
            command[at++] = static_cast<unsigned char>(lc >> 8);
        }
        command[at++] = static_cast<unsigned char>(lc);
        std::copy(data, data + lc, command.begin() + static_cast<std::ptrdiff_t>(at));
        at += lc;
    }
    if (le > 0) {
        if (extended) {
            if (lc == 0) {
                command[at++] = 0;
            }
            command[at++] = static_cast<unsigned char>(le >> 8);
        }
        command[at++] = static_cast<unsigned char>(le);
    }
    return command;
}

Status exchange(DeviceContext* context, std::vector<unsigned char> command, std::size_t expected, unsigned char* out,
                std::size_t* outLength)
{
    if (context->smClass == 0x08 || context->smClass == 0x20) {
        if (const Status packed = PackApdu(command, expected, context); packed != kSuccess) {
            OPENSSL_cleanse(command.data(), command.size());
            return packed;
        }
    }
    std::vector<unsigned char> response(kResponseBytes);
    std::size_t length = response.size();
    Status status = SCTransmit(command.data(), command.size(), response.data(), &length, context);
    OPENSSL_cleanse(command.data(), command.size());
    if (status == kSuccess && context->smResponse && length > 0) {
        status = UnpackResp(response.data(), &length, context);
    }
    if (status != kSuccess) {
        OPENSSL_cleanse(response.data(), response.size());
        return status;
    }
    if (length == 0) {
        return kNoResponse;
    }
    if (length < 2) {
        return kNoResponse;
    }
    status = statusOf(response.data(), length);
    const std::size_t data = length - 2;
    if (outLength != nullptr) {
        if (data > *outLength) {
            status = kBufferTooSmall;
        } else {
            if (out != nullptr) {
                std::copy_n(response.begin(), data, out);
            }
            *outLength = data;
        }
    }
    OPENSSL_cleanse(response.data(), response.size());
    return status;
}

Status exchangeExact(DeviceContext* context, std::vector<unsigned char> command, std::size_t length,
                     unsigned char* out)
{
    std::size_t got = length;
    const Status status = exchange(context, std::move(command), length, out, &got);
    return status == kCardSuccess && got != length ? kNoResponse : status;
}

std::size_t encodeBerLength(std::size_t length, unsigned char* out)
{
    if (length < 128) {
        out[0] = static_cast<unsigned char>(length);
        return 1;
    }
    if (length < 256) {
        out[0] = 0x81;
        out[1] = static_cast<unsigned char>(length);
        return 2;
    }
    out[0] = 0x82;
    out[1] = static_cast<unsigned char>(length >> 8);
    out[2] = static_cast<unsigned char>(length);
    return 3;
}

bool ParseLengthBasedOnBER_TLV(const unsigned char* data, std::size_t size, std::size_t* offset, std::size_t* length)
{
    if (*offset >= size) {
        return false;
    }
    const unsigned char first = data[(*offset)++];
    if (first < 0x80) {
        *length = first;
    } else if (first == 0x81 && *offset + 1 <= size) {
        *length = data[(*offset)++];
    } else if (first == 0x82 && *offset + 2 <= size) {
        *length = static_cast<std::size_t>(data[*offset]) << 8 | data[*offset + 1];
        *offset += 2;
    } else {
        return false;
    }
    return *length <= size - *offset;
}

bool FindFCPTLVTag(const unsigned char* fcp, std::size_t size, unsigned char tag, unsigned char* value,
                   std::size_t* valueLength)
{
    if (fcp == nullptr || size < 2 || fcp[0] != 0x62 || value == nullptr || valueLength == nullptr) {
        return false;
    }
    // The walk stops at the template's end or at the bytes received, whichever comes first.
    const std::size_t end = std::min<std::size_t>(size, 2 + static_cast<std::size_t>(fcp[1]));
    for (std::size_t offset = 2; offset + 2 <= end;) {
        const unsigned char found = fcp[offset];
        const std::size_t length = fcp[offset + 1];
        if (offset + 2 + length > end) {
            return false;
        }
        if (found == tag) {
            if (length > 16 || length > *valueLength) {
                return false;
            }
            std::memcpy(value, fcp + offset + 2, length);
            *valueLength = length;
            return true;
        }
        offset += 2 + length;
    }
    return false;
}

std::vector<std::uint16_t> parseDirList(const unsigned char* data, std::size_t size)
{
    std::vector<std::uint16_t> ids;
    for (std::size_t offset = 0; offset + 2 <= size; offset += 2) {
        const auto id = static_cast<std::uint16_t>(data[offset] << 8 | data[offset + 1]);
        if (id == 0) {
            break;
        }
        ids.push_back(id);
    }
    return ids;
}

Status SCSelectFile(unsigned char p1, const unsigned char* path, std::size_t length, unsigned char p2,
                    DeviceContext* context)
{
    if ((path == nullptr) != (length == 0) || length > 255) {
        return kBadArgument;
    }
    return simple(context, false, 0xA4, p1, p2, path, length);
}

Status SCGetResponse(unsigned char* buffer, std::size_t* length, DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || length == nullptr || *length == 0 || *length > 256) {
        return kBadArgument;
    }
    return exchange(context, buildCommand(commandClass(*context, false), 0xC0, 0, 0, nullptr, 0, *length), *length,
                    buffer, length);
}

Status SCReadBinary(std::uint16_t offset, unsigned char* buffer, std::size_t length, DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    if ((buffer == nullptr && length != 0) || length == 0 || length > 0xFFFF) {
        return kBadArgument;
    }
    if ((offset & 0x8000) != 0) {
        return kOffsetTooBig;
    }
    return exchangeExact(context,
                         buildCommand(commandClass(*context, false), 0xB0, static_cast<unsigned char>(offset >> 8),
                                      static_cast<unsigned char>(offset), nullptr, 0, length),
                         length, buffer);
}

Status SCUpdateBinary(std::uint16_t offset, const unsigned char* data, std::size_t length, DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    if (data == nullptr || length == 0 || length > kMaxTransfer) {
        return kBadArgument;
    }
    if ((offset & 0x8000) != 0) {
        return kOffsetTooBig;
    }
    return exchange(context,
                    buildCommand(commandClass(*context, false), 0xD6, static_cast<unsigned char>(offset >> 8),
                                 static_cast<unsigned char>(offset), data, length, 0),
                    0, nullptr, nullptr);
}

Status SCReadRecord(unsigned char mode, unsigned char flags, unsigned char record, unsigned char* buffer,
                    std::size_t length, DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || length == 0 || length > 256) {
        return kBadArgument;
    }
    return exchangeExact(context,
                         buildCommand(commandClass(*context, false), 0xB2, record,
                                      static_cast<unsigned char>(mode | flags), nullptr, 0, length),
                         length, buffer);
}

Status SCUpdateRecord(unsigned char mode, unsigned char flags, unsigned char record, const unsigned char* data,
                      std::size_t length, DeviceContext* context)
{
    if (data == nullptr || length == 0 || length > kMaxTransfer) {
        return kBadArgument;
    }
    return simple(context, false, 0xDC, record, static_cast<unsigned char>(mode | flags), data, length);
}

Status SCDirList(unsigned char* buffer, std::size_t count, std::size_t* received, DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || count == 0 || count > 255 || received == nullptr) {
        return kBadArgument;
    }
    *received = 2 * count;
    return exchange(context, buildCommand(commandClass(*context, true), 0x04, 0, 0, nullptr, 0, 2 * count), 2 * count,
                    buffer, received);
}

Status SCDeleteFile(unsigned char p1, const unsigned char* id, std::size_t length, DeviceContext* context)
{
    if (id == nullptr || length == 0 || length > 255) {
        return kBadArgument;
    }
    return simple(context, false, 0xE4, p1, 0, id, length);
}

Status SCVerifyPIN(unsigned char reference, const unsigned char* pin, std::size_t length, DeviceContext* context)
{
    if (pin == nullptr || length == 0 || length > 255) {
        return kBadArgument;
    }
    return simple(context, false, 0x20, 0, reference, pin, length);
}

Status SCVerifyUnblockPIN(unsigned char reference, const unsigned char* puk, std::size_t length,
                          DeviceContext* context)
{
    if (puk == nullptr || length == 0 || length > 255) {
        return kBadArgument;
    }
    return simple(context, true, 0x20, 0, reference, puk, length);
}

Status SCGetPINRetryLeft(unsigned char reference, DeviceContext* context)
{
    return simple(context, false, 0x20, 0, reference);
}

Status SCChangeRefData(unsigned char reference, const unsigned char* oldData, std::size_t oldLength,
                       const unsigned char* newData, std::size_t newLength, DeviceContext* context)
{
    return changeReference(context, false, reference, oldData, oldLength, newData, newLength);
}

Status SCChangeUnblockRefData(unsigned char reference, const unsigned char* oldData, std::size_t oldLength,
                              const unsigned char* newData, std::size_t newLength, DeviceContext* context)
{
    return changeReference(context, true, reference, oldData, oldLength, newData, newLength);
}

Status SCResetRetryCounter(unsigned char reference, const unsigned char* puk, std::size_t pukLength,
                           const unsigned char* newPin, std::size_t newLength, DeviceContext* context)
{
    if (puk == nullptr || pukLength == 0 || pukLength > 255 || newLength > 255 || (newPin == nullptr && newLength != 0)) {
        return kBadArgument;
    }
    std::vector<unsigned char> data = pairTemplate(puk, pukLength, newLength != 0 ? newPin : nullptr, newLength);
    const Status status = simple(context, false, 0x2C, newLength != 0 ? 0 : 1, reference, data.data(), data.size());
    OPENSSL_cleanse(data.data(), data.size());
    return status;
}

Status SCLogOut(DeviceContext* context)
{
    return simple(context, true, 0x05, 0, 0);
}

Status SCGetChallenge(unsigned char* buffer, std::size_t length, DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || length == 0 || length > 256) {
        return kBadArgument;
    }
    const auto request = [&] {
        return exchangeExact(context, buildCommand(commandClass(*context, false), 0x84, 0, 0, nullptr, 0, length),
                             length, buffer);
    };
    Status status = request();
    if (status == 0x6F02) {
        // The token asks for fresh randomness before it answers.
        unsigned char random[kInjectionBytes];
        if (!RandomInjectionAllowed() || RAND_bytes(random, sizeof random) != 1) {
            return kNoRandom;
        }
        const Status injected = simple(context, true, 0x11, 0, 0, random, sizeof random);
        OPENSSL_cleanse(random, sizeof random);
        if (injected != kCardSuccess) {
            return kNoRandom;
        }
        status = request();
    }
    if (status == kCardSuccess && length == 8 && context->slot) {
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        std::memcpy(context->slot->sm[context->channel].challenge, buffer, 8);
    }
    return status;
}

Status SCSESet(const unsigned char* templ, std::size_t length, DeviceContext* context)
{
    if (templ == nullptr || length < 2 || length > 255) {
        return kBadArgument;
    }
    return simple(context, false, 0x22, 0x01, templ[0], templ, length);
}

Status SCHash(const unsigned char* data, std::size_t length, unsigned char* digest, std::size_t* digestLength,
              DeviceContext* context)
{
    return dataInDataOut(context, 0x90, 0x80, data, length, digest, digestLength);
}

Status SCComputeCryptographicChecksum(const unsigned char* data, std::size_t length, unsigned char* mac,
                                      std::size_t* macLength, DeviceContext* context)
{
    return dataInDataOut(context, 0x8E, 0x80, data, length, mac, macLength);
}

Status SCEncrypt(const unsigned char* input, std::size_t length, unsigned char* output, std::size_t* outputLength,
                 DeviceContext* context)
{
    return dataInDataOut(context, 0x84, 0x80, input, length, output, outputLength);
}

Status SCDecrypt(const unsigned char* input, std::size_t length, unsigned char* output, std::size_t* outputLength,
                 DeviceContext* context)
{
    return dataInDataOut(context, 0x80, 0x84, input, length, output, outputLength);
}

Status SCGenerateKey(unsigned char mode, unsigned char flags, unsigned char record, const unsigned char* key,
                     std::size_t length, DeviceContext* context)
{
    if (key == nullptr || length == 0 || length > 255) {
        return kBadArgument;
    }
    return simple(context, true, 0x26, record, static_cast<unsigned char>(mode | flags), key, length);
}

Status SCSetDFName(const unsigned char* name, std::size_t length, DeviceContext* context)
{
    if (name == nullptr || length == 0 || length > 16) {
        return kBadArgument;
    }
    return simple(context, true, 0x08, 0, 0, name, length);
}

Status SCGetVersionInfo(unsigned char* buffer, DeviceContext* context)
{
    if (buffer == nullptr) {
        return kBadArgument;
    }
    return fixed(context, true, 0x07, buffer, 12);
}

Status SCGetSerialNumber(unsigned char* buffer, std::size_t size, DeviceContext* context)
{
    if (buffer == nullptr || size < 8) {
        return kBadArgument;
    }
    const Status status = fixed(context, true, 0x02, buffer, 8);
    if (status == kCardSuccess && context->slot) {
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        std::memcpy(context->slot->serial, buffer, 8);
    }
    return status;
}

Status SCGetRemainingMemorySize(unsigned char* buffer, std::size_t size, DeviceContext* context)
{
    if (buffer == nullptr || size < 4) {
        return kBadArgument;
    }
    return fixed(context, true, 0x15, buffer, 4);
}

Status SCChangeOperationMode(std::int16_t mode, DeviceContext* context)
{
    return simple(context, true, 0x12, mode != 0 ? 1 : 0, 0);
}

Status SCGetStatus(std::int16_t* first, std::int16_t* second, DeviceContext* context)
{
    if (first == nullptr || second == nullptr) {
        return kBadArgument;
    }
    const Status status = simple(context, true, 0x13, 0, 0);
    if ((status >> 8) == 0x91) {
        *first = static_cast<std::int16_t>(status & 0x01);
        *second = static_cast<std::int16_t>((status >> 4) & 0x01);
        return kSuccess;
    }
    return status;
}

Status SCKeepAlive(DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    const unsigned channel = context->channel;
    const auto cla = static_cast<unsigned char>(channel >= 4 ? (channel | 0xC0) - 4 : channel | 0x80);
    return exchange(context, buildCommand(cla, 0x06, 0, 0, nullptr, 0, 0), 0, nullptr, nullptr);
}

Status SCManageChannel(unsigned char p1, DeviceContext* context)
{
    if (const Status valid = openContext(context); valid != kSuccess) {
        return valid;
    }
    const bool opening = p1 == 0;
    if (!opening && context->channel == 0) {
        return kBadArgument;
    }
    unsigned char answer[1] = {0};
    std::size_t got = opening ? 1 : 0;
    const Status status = exchange(context, buildCommand(0x00, 0x70, p1, opening ? 0 : context->channel, nullptr, 0,
                                                         opening ? 1 : 0),
                                   opening ? 1 : 0, answer, &got);
    SlotPtr slot = context->slot;
    if (opening) {
        if (status != kCardSuccess || got != 1 || answer[0] == 0 || answer[0] >= kChannels) {
            return status == kCardSuccess ? kManageChannelFailed : status;
        }
        const bool fromBasic = context->channel == 0;
        {
            std::lock_guard<std::mutex> guard(slot->mutex);
            slot->channelMask |= 1u << answer[0];
            if (fromBasic && slot->basicCount > 0) {
                --slot->basicCount;
            }
        }
        context->channel = answer[0];
        if (fromBasic) {
            StartKeepAlive(context);
        }
        return status;
    }
    if (status == kCardSuccess) {
        std::lock_guard<std::mutex> guard(slot->mutex);
        slot->channelMask &= ~(1u << context->channel);
    }
    return status;
}

} // namespace Brix3
