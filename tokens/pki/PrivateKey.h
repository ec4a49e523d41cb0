#pragma once

#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/evp.h>

#include "Utilities/Binary.h"

namespace pki {

using BioPointer = std::unique_ptr<BIO, decltype(&BIO_free)>;

// A memory BIO holding the bytes; empty when they cannot be written into it.
BioPointer binaryToBio(const Utilities::Binary& bytes);

// Owner of one private key (possibly none); the key is freed, and so wiped, with it.
class PrivateKey
{
public:
    PrivateKey() = default;
    // Takes ownership.
    explicit PrivateKey(EVP_PKEY* key) : mKey(key) {}
    // PEM text, decrypted with the password when it is encrypted.
    PrivateKey(const Utilities::Binary& pem, const std::string& password);
    PrivateKey(const std::string& path, const std::string& password);
    PrivateKey(const PrivateKey&) = delete;
    PrivateKey& operator=(const PrivateKey&) = delete;
    PrivateKey(PrivateKey&& other) noexcept;
    PrivateKey& operator=(PrivateKey&& other) noexcept;
    ~PrivateKey();

    bool readPrivateKey(const Utilities::Binary& bytes, const std::string& password);
    bool readBase64PrivateKey(const Utilities::Binary& bytes, const std::string& password);
    // Unencrypted PEM; empty when it cannot be written.
    std::string getAsPem() const;
    EVP_PKEY* getKey() const { return mKey; }

private:
    // The DER reader of the key files is not used: always false.
    static bool readBinaryPrivateKey(const Utilities::Binary& bytes, const std::string& password);

    EVP_PKEY* mKey = nullptr;
};

} // namespace pki
