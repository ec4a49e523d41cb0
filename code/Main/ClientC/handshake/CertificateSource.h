#pragma once

#include <cstdint>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace quilox
{
// The certificate token's certificate and private key for a zone. The token owns both and keeps
// them alive while a login uses them; null when the token has none.
class CertificateSource
{
public:
    virtual ~CertificateSource() = default;
    virtual X509* certificate(std::uint8_t zone) = 0;
    virtual EVP_PKEY* privateKey(std::uint8_t zone) = 0;
};
} // namespace quilox
