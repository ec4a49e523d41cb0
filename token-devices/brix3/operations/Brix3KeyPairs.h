#pragma once

// The token's key-pair and certificate operations. Each takes the device context last and
// returns 0 for success, a library code or the card's status word.

#include "commands/Brix3KeyPairTlv.h"
#include "library/Brix3Context.h"
#include "library/Brix3Types.h"
#include "operations/Brix3KeyFiles.h"
#include "status/Brix3Codes.h"

#include <cstddef>
#include <cstdint>

namespace Brix3 {

// Algorithm of an RSA key pair (key TLV and GENERATE ASYMMETRIC KEY PAIR).
constexpr std::uint8_t kKeyPairRsa = 0x01;
// Paddings of PublicEncrypt and PrivateDecrypt.
constexpr std::uint8_t kPaddingPkcs1 = 1;
constexpr std::uint8_t kPaddingOaep = 4;  // SHA-1 with MGF1 over SHA-1
// Algorithms of Sign and Verify: PKCS#1 v1.5 signatures over a digest the caller made.
constexpr std::uint8_t kSignSha1 = 0x21;
constexpr std::uint8_t kSignSha256 = 0x22;
constexpr std::uint8_t kSignSha384 = 0x23;
constexpr std::uint8_t kSignSha512 = 0x24;

// GENERATE ASYMMETRIC KEY PAIR at an even `index` of the current level (modulus of 512, 1024,
// 2048 or 4096 bits). `keyUsage` and the optional seed go to the token as they are;
// `responseLength` is the room for its answer. The public key comes back in `publicKey`, and
// the whole pair of an exportable key in `keyPair` (which may be null).
Status GenerateKeyPair(std::uint8_t index, std::uint8_t algorithm, std::uint16_t modulusBits,
                       std::uint32_t publicExponent, std::uint8_t attributes, std::uint8_t keyUsage,
                       const unsigned char* seed, std::size_t seedLength, std::size_t responseLength,
                       _PublicKey* publicKey, _AsymmetricKey* keyPair, DeviceContext* context, void* appContext);
// Writes a key pair at an even index of the current level; the primes are computed when missing.
Status ImportKeyPair(std::uint8_t index, std::uint8_t attributes, const _AsymmetricKey* key, DeviceContext* context);
Status ExportKeyPair(std::uint8_t index, _AsymmetricKey* key, DeviceContext* context);
Status DeleteKeyPair(std::uint8_t index, DeviceContext* context);
Status GetPublicKey(_UserType userType, std::uint8_t index, _PublicKey* key, DeviceContext* context);

// `*outputLength` holds the output room and receives the length written.
Status PublicEncrypt(_UserType userType, std::uint8_t index, std::uint8_t padding, const unsigned char* input,
                     std::size_t length, unsigned char* output, std::size_t* outputLength, DeviceContext* context);
Status PrivateDecrypt(std::uint8_t index, std::uint8_t padding, const unsigned char* input, std::size_t length,
                      unsigned char* output, std::size_t* outputLength, DeviceContext* context);
// `input` is the digest of the algorithm's hash.
Status Sign(std::uint8_t index, std::uint8_t algorithm, const unsigned char* input, std::size_t length,
            unsigned char* signature, std::size_t* signatureLength, DeviceContext* context);
Status Verify(_UserType userType, std::uint8_t index, std::uint8_t algorithm, const unsigned char* input,
              std::size_t length, const unsigned char* signature, std::size_t signatureLength, DeviceContext* context);

// Stores the bytes of the file at `path` as certificate `index` of the current level.
Status StoreCertificate(std::uint8_t index, std::uint8_t attributes, const char* path, DeviceContext* context);
// `*length` holds the buffer's room and receives the certificate's size (also when the room is
// too small, 4113).
Status RetrieveCertificate(_UserType userType, std::uint8_t index, unsigned char* buffer, std::size_t* length,
                           DeviceContext* context);
Status DeleteCertificate(std::uint8_t index, DeviceContext* context);
// Imports the RSA key of a ".cer" (DER or PEM) or ".pfx" file (opened with `password`, which
// may be null) as key pair `index`.
Status ImportCertificate(std::uint8_t index, std::uint8_t attributes, const char* path, const char* password,
                         DeviceContext* context);

} // namespace Brix3
