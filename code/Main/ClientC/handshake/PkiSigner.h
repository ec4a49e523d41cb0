#pragma once

#include <openssl/evp.h>

#include "handshake/Signer.h"

namespace quilox
{
// The whole OpenSSL error queue as text, without its final newline.
std::string getOpensslErrors();

// CMS signing (binary, no signed attributes, content and signer certificate included) and RSA-OAEP
// with a certificate and key that the token owns and keeps alive.
class PkiSigner : public Signer
{
public:
    PkiSigner(X509* certificate, EVP_PKEY* privateKey);

    std::string name() const override;
    // Upper-case hexadecimal.
    std::string serialNumber() const override;
    std::vector<unsigned char> sign(const std::vector<unsigned char>& data, std::string& error) const override;
    std::optional<SignatureContent> verify(const std::vector<unsigned char>& signature,
                                           X509_STORE* store) const override;
    std::optional<std::vector<unsigned char>> decrypt(const std::vector<unsigned char>& data) const override;
    std::optional<std::vector<unsigned char>> encrypt(const std::vector<unsigned char>& key,
                                                      X509* recipient) const override;

private:
    X509* mCertificate;
    EVP_PKEY* mPrivateKey;
};
} // namespace quilox
