// Symmetric keys and the token's own cryptography.
#include "operations/Brix3Api.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3InfoCommands.h"
#include "commands/Brix3Levels.h"
#include "library/Brix3Library.h"
#include "operations/Brix3Operation.h"

#include <openssl/crypto.h>

#include <cstring>

namespace Brix3 {

namespace {

constexpr std::size_t kRecordBytes = 64;
constexpr unsigned char kThisRecord = 4;

// Selects the key file of an access type (storage).
Status selectKeyFile(DeviceContext* context, _AccessType accessType)
{
    static const std::uint16_t kFiles[] = {0xF002, 0xF001, 0xF003};
    if (accessType == 3) {
        return selectLevelFile(context, 3, 0xF003);
    }
    return SelectDefaultFile(context, kFiles[accessType]);
}

std::uint16_t keyFileOf(_KeyType keyType)
{
    return static_cast<std::uint16_t>(0xF001 + keyType % 3);
}

// IV length a CBC algorithm code needs, 0 for ECB codes and unknown ones.
std::size_t ivLengthOf(std::uint8_t algorithm)
{
    switch (algorithm) {
    case 0x14:
    case 0x24:
        return 8;
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x44:
        return 16;
    default:
        return 0;
    }
}

Status storeRecord(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* record, DeviceContext* context)
{
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectKeyFile(context, accessType); selected != kSuccess) {
        return selected;
    }
    return result(SCUpdateRecord(kThisRecord, 0, keyIndex, record, kRecordBytes, context));
}

Status keyCheck(DeviceContext* context, _AccessType accessType, std::uint8_t keyIndex)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (keyIndex == 0 || accessType > 3) {
        return kBadArgument;
    }
    return accessType == 2 && context->currentLevel == 3 ? kInvalidCase : kSuccess;
}

// MSE SET with a template of tag `tag`, then one PSO command over the input.
Status templateThenPso(DeviceContext* context, unsigned char tag, _KeyType keyType, std::uint8_t algorithm,
                       std::uint8_t keyIndex, const unsigned char* iv, std::size_t ivLength, const unsigned char* input,
                       std::size_t inputLength, unsigned char* output, std::size_t* outputLength,
                       Status (*pso)(const unsigned char*, std::size_t, unsigned char*, std::size_t*, DeviceContext*))
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (input == nullptr || inputLength == 0 || output == nullptr || outputLength == nullptr || *outputLength == 0
        || keyType > 8) {
        return kBadArgument;
    }
    const bool cbc = (algorithm & 0x04) != 0;
    if (cbc) {
        if (iv == nullptr || ivLength == 0 || ivLength > 64) {
            return kBadArgument;
        }
        if (ivLength != ivLengthOf(algorithm)) {
            return kWrongIvLength;
        }
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    const std::uint16_t file = keyFileOf(keyType);
    if (const Status selected = selectLevelFile(context, 1 + keyType / 3, file); selected != kSuccess) {
        return selected;
    }
    std::vector<unsigned char> body = {0x80, 0x01, algorithm, 0x83, 0x01, keyIndex, 0x81, 0x02,
                                       static_cast<unsigned char>(file >> 8), static_cast<unsigned char>(file)};
    if (cbc) {
        body.push_back(0x87);
        body.push_back(static_cast<unsigned char>(ivLength));
        body.insert(body.end(), iv, iv + ivLength);
    }
    std::vector<unsigned char> templ = {tag, static_cast<unsigned char>(body.size())};
    templ.insert(templ.end(), body.begin(), body.end());
    const Status set = SCSESet(templ.data(), templ.size(), context);
    if (set != kCardSuccess) {
        return set;
    }
    return result(pso(input, inputLength, output, outputLength, context));
}

} // namespace

Status SetKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key, std::size_t keyLength,
              DeviceContext* context)
{
    if (const Status checked = keyCheck(context, accessType, keyIndex); checked != kSuccess) {
        return checked;
    }
    if (key == nullptr || keyLength == 0 || keyLength > kRecordBytes) {
        return kBadArgument;
    }
    unsigned char record[kRecordBytes] = {};
    std::memcpy(record, key, keyLength);
    const Status status = storeRecord(accessType, keyIndex, record, context);
    OPENSSL_cleanse(record, sizeof record);
    return status;
}

Status DeleteKey(_AccessType accessType, std::uint8_t keyIndex, DeviceContext* context)
{
    if (const Status checked = keyCheck(context, accessType, keyIndex); checked != kSuccess) {
        return checked;
    }
    const unsigned char zeros[kRecordBytes] = {};
    return storeRecord(accessType, keyIndex, zeros, context);
}

Status GenerateKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* buffer, std::size_t length,
                   DeviceContext* context)
{
    if (const Status checked = keyCheck(context, accessType, keyIndex); checked != kSuccess) {
        return checked;
    }
    if (buffer == nullptr || length == 0) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectKeyFile(context, accessType); selected != kSuccess) {
        return selected;
    }
    return result(SCGenerateKey(kThisRecord, 0, keyIndex, buffer, length, context));
}

Status Encrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
               std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
               std::size_t* outputLength, DeviceContext* context)
{
    return templateThenPso(context, 0xB8, keyType, algorithm, keyIndex, iv, ivLength, input, inputLength, output,
                           outputLength, SCEncrypt);
}

Status Decrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
               std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
               std::size_t* outputLength, DeviceContext* context)
{
    return templateThenPso(context, 0xB8, keyType, algorithm, keyIndex, iv, ivLength, input, inputLength, output,
                           outputLength, SCDecrypt);
}

Status Hmac(_KeyType keyType, std::uint8_t keyIndex, std::uint8_t algorithm, const unsigned char* data,
            std::size_t length, unsigned char* mac, std::size_t* macLength, DeviceContext* context)
{
    return templateThenPso(context, 0xB4, keyType, algorithm, keyIndex, nullptr, 0, data, length, mac, macLength,
                           SCComputeCryptographicChecksum);
}

Status Hash(std::uint8_t algorithm, const unsigned char* data, std::size_t length, unsigned char* digest,
            std::size_t* digestLength, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (data == nullptr || length == 0 || digest == nullptr || digestLength == nullptr || *digestLength == 0) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    const unsigned char templ[] = {0xAA, 0x03, 0x80, 0x01, algorithm};
    const Status set = SCSESet(templ, sizeof templ, context);
    if (set != kCardSuccess) {
        return set;
    }
    return result(SCHash(data, length, digest, digestLength, context));
}

Status GetRandomNumber(unsigned char* buffer, std::size_t length, DeviceContext* context, void*)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || length == 0) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    return result(SCGetChallenge(buffer, length, context));
}

Status GetAsymmetricKeyInfo(_AsymmetricKeyInfo* info, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    return info == nullptr ? kBadArgument : SCGetAsymKeyInfo(info, context);
}

Status ChangeOperationMode(std::int16_t mode, DeviceContext* context)
{
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    const Status status = SCChangeOperationMode(mode, context);
    Brix_errCode = status;
    return result(status);
}

Status GetStatus(std::int16_t* first, std::int16_t* second, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (first == nullptr || second == nullptr) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    return result(SCGetStatus(first, second, context));
}

} // namespace Brix3
