#pragma once

#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace pki {

// A certificate with its private key, as the certificate handshake uses it.
class ICertificate
{
public:
    virtual ~ICertificate() = default;
    virtual EVP_PKEY* getKey() = 0;
    virtual X509* getCertificate() = 0;
    virtual std::string getCertificateCN() const = 0;
};

} // namespace pki
