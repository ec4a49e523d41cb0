#pragma once

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

#include <cstddef>
#include <cstdint>

namespace Brix3 {

// File creation and life-cycle commands; `rules` are the 8 access-rule bytes (tag 8C).
Status SCCreateDirectory(unsigned char p1, std::uint16_t id, const unsigned char* name, std::size_t length,
                         const unsigned char* rules, DeviceContext* context);
Status SCCreateBinaryFile(std::uint16_t id, std::uint16_t size, const unsigned char* rules, DeviceContext* context);
Status SCCreateRecordFile(std::uint16_t id, std::uint8_t count, std::uint16_t recordSize, const unsigned char* rules,
                          DeviceContext* context);
Status SCFileActivation(unsigned char p1, const unsigned char* id, std::size_t length, bool activate,
                        DeviceContext* context);
Status SCTerminateEF(unsigned char p1, const unsigned char* id, std::size_t length, DeviceContext* context);
Status SCTerminateDF(unsigned char p1, const unsigned char* id, std::size_t length, DeviceContext* context);
Status SCTerminateCard(DeviceContext* context);
Status SCSEStore(unsigned char n, DeviceContext* context);
Status SCSERestore(unsigned char n, DeviceContext* context);
Status SCSEErase(unsigned char n, DeviceContext* context);
Status SCSign(const unsigned char* input, std::size_t length, unsigned char* signature, std::size_t* signatureLength,
              DeviceContext* context);
// 80 hashLength hash 9E signatureLength signature; more than 2048 bytes in all gives 4134.
Status SCVerifySignature(const unsigned char* hash, std::size_t hashLength, const unsigned char* signature,
                         std::size_t signatureLength, DeviceContext* context);
// GENERATE ASYMMETRIC KEY PAIR of key `index`: algorithm, public exponent, modulus bytes, the
// 8 access-rule bytes, the value byte and an optional seed of at most 255 bytes. The answer
// goes to `out`, whose room in `*outLength` is the Le.
Status SCGenerateKeyPair(unsigned char index, std::uint8_t algorithm, std::uint32_t publicExponent,
                         std::uint16_t modulusBytes, const unsigned char* rules, std::uint8_t value,
                         const unsigned char* seed, std::size_t seedLength, unsigned char* out,
                         std::size_t* outLength, DeviceContext* context);
// The public key of key pair `index` (up to 2000 bytes).
Status SCAccessPublicKey(unsigned char index, unsigned char* out, std::size_t* outLength, DeviceContext* context);

} // namespace Brix3
