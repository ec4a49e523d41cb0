#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/x509.h>

namespace quilox
{
// Signs, verifies and decrypts for the certificate handshake with one certificate and its key.
class Signer
{
public:
    struct X509Free
    {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };

    struct SignatureContent
    {
        std::vector<unsigned char> content;
        std::string commonName;
        std::unique_ptr<X509, X509Free> certificate;
        // The signer certificate's validity period does not hold now.
        bool notValidNow = false;
        std::string serialNumber;
        std::string emailAddress;
        std::string subjectSerialNumber;
    };

    virtual ~Signer() = default;
    virtual std::string name() const = 0;
    virtual std::string serialNumber() const = 0;
    // Empty on failure, with error set.
    virtual std::vector<unsigned char> sign(const std::vector<unsigned char>& data, std::string& error) const = 0;
    // Without a store only the signature is checked.
    virtual std::optional<SignatureContent> verify(const std::vector<unsigned char>& signature,
                                                   X509_STORE* store) const = 0;
    virtual std::optional<std::vector<unsigned char>> decrypt(const std::vector<unsigned char>& data) const = 0;
    virtual std::optional<std::vector<unsigned char>> encrypt(const std::vector<unsigned char>& key,
                                                              X509* recipient) const = 0;
};
} // namespace quilox
