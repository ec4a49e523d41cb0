#pragma once

#include <array>
#include <memory>

#include "handshake/CertificateSource.h"
#include "tokens/TokenAccessPort.h"

namespace quilox
{
// The current token's certificate and key for the certificate handshake: a PKCS#11 certificate
// token's one certificate and device key, or a PKCS#12 file token's file at the zone's position.
// Each read is made under the token mutex. Any other token kind, no current token, or a zone
// without a file gives null.
class TokenCertificateSource : public CertificateSource
{
public:
    explicit TokenCertificateSource(TokenAccessPort& tokens);

    X509* certificate(std::uint8_t zone) override;
    // A PKCS#11 device key is kept for the zone until the zone's next read or the end of the
    // source, so the login that asked for it can use it.
    EVP_PKEY* privateKey(std::uint8_t zone) override;

private:
    struct KeyFree
    {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };

    TokenAccessPort& mTokens;
    std::array<std::unique_ptr<EVP_PKEY, KeyFree>, 8> mDeviceKeys;
};
} // namespace quilox
