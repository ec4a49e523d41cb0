#pragma once

#include "operations/Brix3Api.h"

namespace Brix3 {

// Key, cryptography and certificate functions of a CBrix; created and owned by it. Every method
// returns the owner's status when that was not 0, else the library function's result.
class CBrix3Crypto
{
public:
    CBrix3Crypto(DeviceContext** handle, Status status, void* appContext);

    Status Hash(std::uint8_t algorithm, const unsigned char* data, std::size_t length, unsigned char* digest,
                std::size_t* digestLength);
    Status Hmac(_KeyType keyType, std::uint8_t keyIndex, std::uint8_t algorithm, const unsigned char* data,
                std::size_t length, unsigned char* mac, std::size_t* macLength);
    Status SetKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key, std::size_t keyLength);
    Status DeleteKey(_AccessType accessType, std::uint8_t keyIndex);
    Status Encrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
                   std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
                   std::size_t* outputLength);
    Status Decrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
                   std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
                   std::size_t* outputLength);
    Status ImportKeyPair(std::uint8_t index, std::uint8_t attributes, const _AsymmetricKey* key);
    Status ExportKeyPair(std::uint8_t index, _AsymmetricKey* key);
    Status GetPublicKey(_UserType userType, std::uint8_t index, _PublicKey* key);
    Status GetAsymmetricKeyInfo(_AsymmetricKeyInfo* info);
    Status DeleteKeyPair(std::uint8_t index);
    Status PublicEncrypt(_UserType userType, std::uint8_t index, std::uint8_t padding, const unsigned char* input,
                         std::size_t length, unsigned char* output, std::size_t* outputLength);
    Status PrivateDecrypt(std::uint8_t index, std::uint8_t padding, const unsigned char* input, std::size_t length,
                          unsigned char* output, std::size_t* outputLength);
    Status Sign(std::uint8_t index, std::uint8_t algorithm, const unsigned char* input, std::size_t length,
                unsigned char* signature, std::size_t* signatureLength);
    Status Verify(_UserType userType, std::uint8_t index, std::uint8_t algorithm, const unsigned char* input,
                  std::size_t length, const unsigned char* signature, std::size_t signatureLength);
    Status StoreCertificate(std::uint8_t index, std::uint8_t attributes, const char* path);
    Status RetrieveCertificate(_UserType userType, std::uint8_t index, unsigned char* buffer, std::size_t* length);
    Status DeleteCertificate(std::uint8_t index);
    Status ImportCertificate(std::uint8_t index, std::uint8_t attributes, const char* path, const char* password);
    Status GetRandomNumber(unsigned char* buffer, std::size_t length);
    Status GenerateKeyPair(std::uint8_t index, std::uint8_t algorithm, std::uint16_t modulusBits,
                           std::uint32_t publicExponent, std::uint8_t attributes, std::uint8_t keyUsage,
                           const unsigned char* seed, std::size_t seedLength, std::size_t responseLength,
                           _PublicKey* publicKey, _AsymmetricKey* keyPair);
    Status GenerateKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key, std::size_t keyLength);

private:
    Status status;
    DeviceContext** handle;
    void* appContext;
};

} // namespace Brix3
