// Key pairs on the token: generation, import, export, deletion and their use.
#include "operations/Brix3KeyPairs.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3FileCommands.h"
#include "commands/Brix3Levels.h"
#include "library/Brix3Library.h"
#include "operations/Brix3KeyFiles.h"
#include "operations/Brix3Operation.h"
#include "operations/Brix3RsaCompletion.h"

#include <openssl/crypto.h>

#include <vector>

namespace Brix3 {

namespace {

constexpr std::size_t kPublicKeyBytes = 2000;
// Key references of the security environment templates.
constexpr unsigned char kPublicKeyReference = 0x83;
constexpr unsigned char kPrivateKeyReference = 0x84;

bool odd(std::uint8_t index)
{
    return (index & 1) != 0;
}

bool supportedModulus(std::uint16_t bits)
{
    return bits == 512 || bits == 1024 || bits == 2048 || bits == 4096;
}

// Received bytes that may hold private components, wiped when released.
struct SecretBytes
{
    explicit SecretBytes(std::size_t size) : bytes(size) {}
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::vector<unsigned char> bytes;
};

// MSE SET of template `tag` (B8 confidentiality, B6 signature) with the algorithm and a key
// reference to key pair `index`.
Status setKeyTemplate(DeviceContext* context, unsigned char tag, std::uint8_t algorithm, unsigned char reference,
                      std::uint8_t index)
{
    const unsigned char templ[] = {tag, 0x06, 0x80, 0x01, algorithm, reference, 0x01, index};
    const Status set = SCSESet(templ, sizeof templ, context);
    return set == kCardSuccess ? kSuccess : set;
}

bool dataArguments(const unsigned char* input, std::size_t length, const unsigned char* output,
                   const std::size_t* outputLength)
{
    return input != nullptr && length != 0 && length <= kMaxTransfer && output != nullptr && outputLength != nullptr
           && *outputLength != 0 && *outputLength <= kMaxTransfer;
}

// One use of a key pair: the DF of `level` (the current level's for kCurrentLevel) is selected
// and the template `tag` names the algorithm and the key.
constexpr int kCurrentLevel = -1;

struct KeyUse
{
    int level;
    unsigned char tag;
    std::uint8_t algorithm;
    unsigned char reference;
    std::uint8_t index;
};

// Checks the context and the arguments, refuses an odd index with `oddIndex` (Sign and Verify pass
// 0 and leave the reference to the token), then runs the PSO command `pso` under the module lock
// after the selection and the template.
template <typename Pso>
Status useKeyPair(DeviceContext* context, const KeyUse& use, bool arguments, Status oddIndex, Pso pso)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (!arguments) {
        return kBadArgument;
    }
    if (oddIndex != kSuccess && odd(use.index)) {
        return oddIndex;
    }
    Brix3Operation operation(context);
    Status status = operation.status();
    if (status == kSuccess) {
        status = use.level == kCurrentLevel ? SelectDefaultFile(context)
                                            : selectLevelDF(context, static_cast<std::uint32_t>(use.level));
    }
    if (status == kSuccess) {
        status = setKeyTemplate(context, use.tag, use.algorithm, use.reference, use.index);
    }
    return status == kSuccess ? result(pso()) : status;
}

} // namespace

Status GenerateKeyPair(std::uint8_t index, std::uint8_t algorithm, std::uint16_t modulusBits,
                       std::uint32_t publicExponent, std::uint8_t attributes, std::uint8_t keyUsage,
                       const unsigned char* seed, std::size_t seedLength, std::size_t responseLength,
                       _PublicKey* publicKey, _AsymmetricKey* keyPair, DeviceContext* context, void*)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (publicKey == nullptr || responseLength == 0 || responseLength > kResponseBytes - 2
        || (seed == nullptr) != (seedLength == 0) || seedLength > 255) {
        return kBadArgument;
    }
    if (odd(index)) {
        return kOddReference;
    }
    if (!supportedModulus(modulusBits)) {
        return kInvalidCase;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = SelectDefaultFile(context); selected != kSuccess) {
        return selected;
    }
    SecretBytes answer(responseLength);
    std::size_t received = responseLength;
    const auto rules = accessRules(attributes);
    const Status generated =
        SCGenerateKeyPair(index, algorithm, publicExponent, static_cast<std::uint16_t>(modulusBits / 8), rules.data(),
                          keyUsage, seed, seedLength, answer.bytes.data(), &received, context);
    if (generated != kCardSuccess) {
        return generated;
    }
    if (const Status parsed = ParseTLVPublicKey(answer.bytes.data(), received, *publicKey); parsed != kSuccess) {
        return parsed;
    }
    if (keyPair != nullptr) {
        *keyPair = _AsymmetricKey();
        if ((attributes & kAttributeExportable) != 0) {
            return ParseTLVKeyPair(answer.bytes.data(), received, *keyPair);
        }
    }
    return kSuccess;
}

Status ImportKeyPair(std::uint8_t index, std::uint8_t attributes, const _AsymmetricKey* key, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (key == nullptr) {
        return kBadArgument;
    }
    if (odd(index)) {
        return kOddReference;
    }
    _AsymmetricKey pair = *key;
    if (pair.prime1.empty() || pair.prime2.empty()) {
        if (const Status completed = evaluate_rsa_components(pair); completed != kSuccess) {
            return completed;
        }
    }
    std::vector<unsigned char> tlv;
    Status status = CreateTLVKeyPair(pair, tlv);
    if (status == kSuccess) {
        Brix3Operation operation(context);
        status = operation.status();
        if (status == kSuccess) {
            status = SelectDefaultFile(context);
        }
        if (status == kSuccess) {
            status = writeNewFile(context, keyPairFile(index), tlv.data(), tlv.size(), attributes);
        }
    }
    OPENSSL_cleanse(tlv.data(), tlv.size());
    return status;
}

Status ExportKeyPair(std::uint8_t index, _AsymmetricKey* key, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (key == nullptr) {
        return kBadArgument;
    }
    if (odd(index)) {
        return kOddReference;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    std::size_t fcpLength = 0;
    if (const Status selected = SelectDefaultFile(context, keyPairFile(index), &fcpLength); selected != kSuccess) {
        return selected;
    }
    std::size_t size = 0;
    if (const Status sized = selectedFileSize(context, fcpLength, &size); sized != kSuccess) {
        return sized;
    }
    SecretBytes contents(size);
    if (const Status read = readSelectedFile(context, contents.bytes.data(), size); read != kSuccess) {
        return read;
    }
    return ParseTLVKeyPair(contents.bytes.data(), size, *key);
}

Status DeleteKeyPair(std::uint8_t index, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (odd(index)) {
        return kOddReference;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = SelectDefaultFile(context); selected != kSuccess) {
        return selected;
    }
    return deleteFile(context, keyPairFile(index));
}

Status GetPublicKey(_UserType userType, std::uint8_t index, _PublicKey* key, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (key == nullptr) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectLevelDF(context, userType); selected != kSuccess) {
        return selected;
    }
    std::vector<unsigned char> answer(kPublicKeyBytes);
    std::size_t received = answer.size();
    const Status read = SCAccessPublicKey(index, answer.data(), &received, context);
    if (read != kCardSuccess) {
        return read;
    }
    return ParseTLVPublicKey(answer.data(), received, *key);
}

Status PublicEncrypt(_UserType userType, std::uint8_t index, std::uint8_t padding, const unsigned char* input,
                     std::size_t length, unsigned char* output, std::size_t* outputLength, DeviceContext* context)
{
    const KeyUse use{userType, 0xB8, padding, kPublicKeyReference, index};
    return useKeyPair(context, use, dataArguments(input, length, output, outputLength), kWrongReference,
                      [&] { return SCEncrypt(input, length, output, outputLength, context); });
}

Status PrivateDecrypt(std::uint8_t index, std::uint8_t padding, const unsigned char* input, std::size_t length,
                      unsigned char* output, std::size_t* outputLength, DeviceContext* context)
{
    const KeyUse use{kCurrentLevel, 0xB8, padding, kPrivateKeyReference, index};
    return useKeyPair(context, use, dataArguments(input, length, output, outputLength), kWrongReference,
                      [&] { return SCDecrypt(input, length, output, outputLength, context); });
}

Status Sign(std::uint8_t index, std::uint8_t algorithm, const unsigned char* input, std::size_t length,
            unsigned char* signature, std::size_t* signatureLength, DeviceContext* context)
{
    const KeyUse use{kCurrentLevel, 0xB6, algorithm, kPrivateKeyReference, index};
    return useKeyPair(context, use, dataArguments(input, length, signature, signatureLength), kSuccess,
                      [&] { return SCSign(input, length, signature, signatureLength, context); });
}

Status Verify(_UserType userType, std::uint8_t index, std::uint8_t algorithm, const unsigned char* input,
              std::size_t length, const unsigned char* signature, std::size_t signatureLength, DeviceContext* context)
{
    const KeyUse use{userType, 0xB6, algorithm, kPublicKeyReference, index};
    const bool arguments = input != nullptr && length != 0 && signature != nullptr && signatureLength != 0;
    return useKeyPair(context, use, arguments, kSuccess,
                      [&] { return SCVerifySignature(input, length, signature, signatureLength, context); });
}

} // namespace Brix3
