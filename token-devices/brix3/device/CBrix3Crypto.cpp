#include "device/CBrix3Crypto.h"

namespace Brix3 {

CBrix3Crypto::CBrix3Crypto(DeviceContext** owner, Status ownerStatus, void* application)
    : status(ownerStatus), handle(owner), appContext(application)
{
}

#define BRIX3_CRYPTO_CALL(call)                                                                                        \
    if (status != 0) {                                                                                                 \
        return status;                                                                                                 \
    }                                                                                                                  \
    return call

Status CBrix3Crypto::Hash(std::uint8_t algorithm, const unsigned char* data, std::size_t length, unsigned char* digest,
                          std::size_t* digestLength)
{
    BRIX3_CRYPTO_CALL(Brix3::Hash(algorithm, data, length, digest, digestLength, *handle));
}

Status CBrix3Crypto::Hmac(_KeyType keyType, std::uint8_t keyIndex, std::uint8_t algorithm, const unsigned char* data,
                          std::size_t length, unsigned char* mac, std::size_t* macLength)
{
    BRIX3_CRYPTO_CALL(Brix3::Hmac(keyType, keyIndex, algorithm, data, length, mac, macLength, *handle));
}

Status CBrix3Crypto::SetKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key,
                            std::size_t keyLength)
{
    BRIX3_CRYPTO_CALL(Brix3::SetKey(accessType, keyIndex, key, keyLength, *handle));
}

Status CBrix3Crypto::DeleteKey(_AccessType accessType, std::uint8_t keyIndex)
{
    BRIX3_CRYPTO_CALL(Brix3::DeleteKey(accessType, keyIndex, *handle));
}

Status CBrix3Crypto::Encrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
                             std::size_t ivLength, const unsigned char* input, std::size_t inputLength,
                             unsigned char* output, std::size_t* outputLength)
{
    BRIX3_CRYPTO_CALL(Brix3::Encrypt(keyType, algorithm, keyIndex, iv, ivLength, input, inputLength, output,
                                     outputLength, *handle));
}

Status CBrix3Crypto::Decrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
                             std::size_t ivLength, const unsigned char* input, std::size_t inputLength,
                             unsigned char* output, std::size_t* outputLength)
{
    BRIX3_CRYPTO_CALL(Brix3::Decrypt(keyType, algorithm, keyIndex, iv, ivLength, input, inputLength, output,
                                     outputLength, *handle));
}

Status CBrix3Crypto::ImportKeyPair(std::uint8_t index, std::uint8_t attributes, const _AsymmetricKey* key)
{
    BRIX3_CRYPTO_CALL(Brix3::ImportKeyPair(index, attributes, key, *handle));
}

Status CBrix3Crypto::ExportKeyPair(std::uint8_t index, _AsymmetricKey* key)
{
    BRIX3_CRYPTO_CALL(Brix3::ExportKeyPair(index, key, *handle));
}

Status CBrix3Crypto::GetPublicKey(_UserType userType, std::uint8_t index, _PublicKey* key)
{
    BRIX3_CRYPTO_CALL(Brix3::GetPublicKey(userType, index, key, *handle));
}

Status CBrix3Crypto::GetAsymmetricKeyInfo(_AsymmetricKeyInfo* info)
{
    BRIX3_CRYPTO_CALL(Brix3::GetAsymmetricKeyInfo(info, *handle));
}

Status CBrix3Crypto::DeleteKeyPair(std::uint8_t index)
{
    BRIX3_CRYPTO_CALL(Brix3::DeleteKeyPair(index, *handle));
}

Status CBrix3Crypto::PublicEncrypt(_UserType userType, std::uint8_t index, std::uint8_t padding,
                                   const unsigned char* input, std::size_t length, unsigned char* output,
                                   std::size_t* outputLength)
{
    BRIX3_CRYPTO_CALL(Brix3::PublicEncrypt(userType, index, padding, input, length, output, outputLength, *handle));
}

Status CBrix3Crypto::PrivateDecrypt(std::uint8_t index, std::uint8_t padding, const unsigned char* input,
                                    std::size_t length, unsigned char* output, std::size_t* outputLength)
{
    BRIX3_CRYPTO_CALL(Brix3::PrivateDecrypt(index, padding, input, length, output, outputLength, *handle));
}

Status CBrix3Crypto::Sign(std::uint8_t index, std::uint8_t algorithm, const unsigned char* input, std::size_t length,
                          unsigned char* signature, std::size_t* signatureLength)
{
    BRIX3_CRYPTO_CALL(Brix3::Sign(index, algorithm, input, length, signature, signatureLength, *handle));
}

Status CBrix3Crypto::Verify(_UserType userType, std::uint8_t index, std::uint8_t algorithm, const unsigned char* input,
                            std::size_t length, const unsigned char* signature, std::size_t signatureLength)
{
    BRIX3_CRYPTO_CALL(Brix3::Verify(userType, index, algorithm, input, length, signature, signatureLength, *handle));
}

Status CBrix3Crypto::StoreCertificate(std::uint8_t index, std::uint8_t attributes, const char* path)
{
    BRIX3_CRYPTO_CALL(Brix3::StoreCertificate(index, attributes, path, *handle));
}

Status CBrix3Crypto::RetrieveCertificate(_UserType userType, std::uint8_t index, unsigned char* buffer,
                                         std::size_t* length)
{
    BRIX3_CRYPTO_CALL(Brix3::RetrieveCertificate(userType, index, buffer, length, *handle));
}

Status CBrix3Crypto::DeleteCertificate(std::uint8_t index)
{
    BRIX3_CRYPTO_CALL(Brix3::DeleteCertificate(index, *handle));
}

Status CBrix3Crypto::ImportCertificate(std::uint8_t index, std::uint8_t attributes, const char* path,
                                       const char* password)
{
    BRIX3_CRYPTO_CALL(Brix3::ImportCertificate(index, attributes, path, password, *handle));
}

Status CBrix3Crypto::GetRandomNumber(unsigned char* buffer, std::size_t length)
{
    BRIX3_CRYPTO_CALL(Brix3::GetRandomNumber(buffer, length, *handle, appContext));
}

Status CBrix3Crypto::GenerateKeyPair(std::uint8_t index, std::uint8_t algorithm, std::uint16_t modulusBits,
                                     std::uint32_t publicExponent, std::uint8_t attributes, std::uint8_t keyUsage,
                                     const unsigned char* seed, std::size_t seedLength, std::size_t responseLength,
                                     _PublicKey* publicKey, _AsymmetricKey* keyPair)
{
    BRIX3_CRYPTO_CALL(Brix3::GenerateKeyPair(index, algorithm, modulusBits, publicExponent, attributes, keyUsage, seed,
                                             seedLength, responseLength, publicKey, keyPair, *handle, appContext));
}

Status CBrix3Crypto::GenerateKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key,
                                 std::size_t keyLength)
{
    BRIX3_CRYPTO_CALL(Brix3::GenerateKey(accessType, keyIndex, key, keyLength, *handle));
}

#undef BRIX3_CRYPTO_CALL

} // namespace Brix3
