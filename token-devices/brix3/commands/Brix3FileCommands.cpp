#include "commands/Brix3FileCommands.h"

#include "commands/Brix3Commands.h"
#include "library/Brix3Library.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <vector>

namespace Brix3 {

namespace {

constexpr std::size_t kRuleBytes = 8;
constexpr std::size_t kPublicKeyBytes = 2000;

Status send(DeviceContext* context, unsigned char ins, unsigned char p1, unsigned char p2,
            const std::vector<unsigned char>& data = {})
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    return exchange(context,
                    buildCommand(commandClass(*context, false), ins, p1, p2, data.empty() ? nullptr : data.data(),
                                 data.size(), 0),
                    0, nullptr, nullptr);
}

void append(std::vector<unsigned char>& out, std::initializer_list<unsigned char> bytes)
{
    for (unsigned char byte : bytes) {
        out.push_back(byte);
    }
}

void appendId(std::vector<unsigned char>& out, std::uint16_t id)
{
    append(out, {0x83, 0x02, static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id)});
}

void appendRules(std::vector<unsigned char>& out, const unsigned char* rules)
{
    append(out, {0x8C, static_cast<unsigned char>(kRuleBytes)});
    out.insert(out.end(), rules, rules + kRuleBytes);
}

// 62 L body.
std::vector<unsigned char> fcp(const std::vector<unsigned char>& body)
{
    std::vector<unsigned char> out(2 + body.size());
    out[0] = 0x62;
    out[1] = static_cast<unsigned char>(body.size());
    std::copy(body.begin(), body.end(), out.begin() + 2);
    return out;
}

Status identified(DeviceContext* context, unsigned char ins, unsigned char p1, const unsigned char* id,
                  std::size_t length)
{
    if (id == nullptr || length == 0 || length > 255) {
        return kBadArgument;
    }
    return send(context, ins, p1, 0, std::vector<unsigned char>(id, id + length));
}

} // namespace

Status SCCreateDirectory(unsigned char p1, std::uint16_t id, const unsigned char* name, std::size_t length,
                         const unsigned char* rules, DeviceContext* context)
{
    if (name == nullptr || length == 0 || length > 16 || rules == nullptr) {
        return kBadArgument;
    }
    std::vector<unsigned char> body = {0x82, 0x01, 0x38};
    appendId(body, id);
    appendRules(body, rules);
    append(body, {0x84, static_cast<unsigned char>(length)});
    body.insert(body.end(), name, name + length);
    return send(context, 0xE0, p1, 0, fcp(body));
}

Status SCCreateBinaryFile(std::uint16_t id, std::uint16_t size, const unsigned char* rules, DeviceContext* context)
{
    if (rules == nullptr) {
        return kBadArgument;
    }
    std::vector<unsigned char> body = {0x80, 0x02, static_cast<unsigned char>(size >> 8),
                                       static_cast<unsigned char>(size), 0x82, 0x01, 0x01};
    appendId(body, id);
    appendRules(body, rules);
    return send(context, 0xE0, 0, 0, fcp(body));
}

Status SCCreateRecordFile(std::uint16_t id, std::uint8_t count, std::uint16_t recordSize, const unsigned char* rules,
                          DeviceContext* context)
{
    if (rules == nullptr || count == 0 || recordSize == 0) {
        return kBadArgument;
    }
    // Linear fixed-size records: descriptor byte, coding byte, record size (2), count (2).
    std::vector<unsigned char> body = {0x82, 0x06, 0x02, 0x21, static_cast<unsigned char>(recordSize >> 8),
                                       static_cast<unsigned char>(recordSize), 0x00, count};
    appendId(body, id);
    appendRules(body, rules);
    return send(context, 0xE0, 0, 0, fcp(body));
}

Status SCFileActivation(unsigned char p1, const unsigned char* id, std::size_t length, bool activate,
                        DeviceContext* context)
{
    return identified(context, activate ? 0x44 : 0x04, p1, id, length);
}

Status SCTerminateEF(unsigned char p1, const unsigned char* id, std::size_t length, DeviceContext* context)
{
    return identified(context, 0xE8, p1, id, length);
}

Status SCTerminateDF(unsigned char p1, const unsigned char* id, std::size_t length, DeviceContext* context)
{
    return identified(context, 0xE8, p1, id, length);
}

Status SCTerminateCard(DeviceContext* context)
{
    return send(context, 0xFE, 0, 0);
}

Status SCSEStore(unsigned char n, DeviceContext* context)
{
    return send(context, 0x22, 0xF2, n);
}

Status SCSERestore(unsigned char n, DeviceContext* context)
{
    return send(context, 0x22, 0xF3, n);
}

Status SCSEErase(unsigned char n, DeviceContext* context)
{
    return send(context, 0x22, 0xF4, n);
}

Status SCSign(const unsigned char* input, std::size_t length, unsigned char* signature, std::size_t* signatureLength,
              DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (input == nullptr || length == 0 || length > kMaxTransfer || signature == nullptr || signatureLength == nullptr
        || *signatureLength == 0 || *signatureLength > kMaxTransfer) {
        return kBadArgument;
    }
    return exchange(context,
                    buildCommand(commandClass(*context, false), 0x2A, 0x9E, 0x9A, input, length, *signatureLength),
                    *signatureLength, signature, signatureLength);
}

Status SCVerifySignature(const unsigned char* hash, std::size_t hashLength, const unsigned char* signature,
                         std::size_t signatureLength, DeviceContext* context)
{
    if (hash == nullptr || hashLength == 0 || signature == nullptr || signatureLength == 0) {
        return kBadArgument;
    }
    std::vector<unsigned char> data = {0x80};
    unsigned char ber[3];
    for (std::size_t i = 0, n = encodeBerLength(hashLength, ber); i < n; ++i) {
        data.push_back(ber[i]);
    }
    data.insert(data.end(), hash, hash + hashLength);
    data.push_back(0x9E);
    for (std::size_t i = 0, n = encodeBerLength(signatureLength, ber); i < n; ++i) {
        data.push_back(ber[i]);
    }
    data.insert(data.end(), signature, signature + signatureLength);
    if (data.size() > kMaxTransfer) {
        return kLcTooBig;
    }
    return send(context, 0x2A, 0x00, 0xA8, data);
}

Status SCGenerateKeyPair(unsigned char index, std::uint8_t algorithm, std::uint32_t publicExponent,
                         std::uint16_t modulusBytes, const unsigned char* rules, std::uint8_t value,
                         const unsigned char* seed, std::size_t seedLength, unsigned char* out,
                         std::size_t* outLength, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (rules == nullptr || (seed == nullptr) != (seedLength == 0) || seedLength > 255 || out == nullptr
        || outLength == nullptr || *outLength == 0 || *outLength > kResponseBytes - 2) {
        return kBadArgument;
    }
    std::vector<unsigned char> data = {0x80, 0x01, algorithm, 0x82, 0x04};
    for (int shift = 24; shift >= 0; shift -= 8) {
        data.push_back(static_cast<unsigned char>(publicExponent >> shift));
    }
    append(data, {0xC6, 0x02, static_cast<unsigned char>(modulusBytes >> 8), static_cast<unsigned char>(modulusBytes)});
    appendRules(data, rules);
    append(data, {0xC5, 0x01, value});
    if (seed != nullptr) {
        unsigned char ber[3];
        data.push_back(0xC4);
        data.insert(data.end(), ber, ber + encodeBerLength(seedLength, ber));
        data.insert(data.end(), seed, seed + seedLength);
    }
    const std::size_t expected = *outLength;
    const Status status = exchange(
        context, buildCommand(commandClass(*context, false), 0x46, 0x84, index, data.data(), data.size(), expected),
        expected, out, outLength);
    OPENSSL_cleanse(data.data(), data.size());
    return status;
}

Status SCAccessPublicKey(unsigned char index, unsigned char* out, std::size_t* outLength, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (out == nullptr || outLength == nullptr || *outLength == 0) {
        return kBadArgument;
    }
    return exchange(context, buildCommand(commandClass(*context, false), 0x46, 0x85, index, nullptr, 0, kPublicKeyBytes),
                    kPublicKeyBytes, out, outLength);
}

} // namespace Brix3
