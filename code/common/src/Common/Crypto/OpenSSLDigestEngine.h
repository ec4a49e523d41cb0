#pragma once

#include "Crypto/DigestEngine.h"

#include <openssl/evp.h>

namespace Crypto {

// DigestEngine over OpenSSL's EVP digest, EVP_MAC ("HMAC") and PBKDF2.
class OpenSSLDigestEngine : public DigestEngine
{
public:
    explicit OpenSSLDigestEngine(Algorithm algorithm);
    ~OpenSSLDigestEngine() override;

    void digestInit() override;
    void digestUpdate(const unsigned char* data, int length) override;
    Utilities::Binary digestFinal() override;

    void hmacInit() override;
    void hmacUpdate(const unsigned char* data, int length) override;
    Utilities::Binary hmacFinal() override;
    // One-shot HMAC; neither uses nor disturbs the step context.
    Utilities::Binary hmac(const unsigned char* data, int length) override;

    Utilities::Binary generateKey(const std::string& password, const Utilities::Binary& salt,
                                  int iterations, int length) const override;

private:
    EVP_MD_CTX* mDigestContext = nullptr;
    EVP_MAC_CTX* mHmacContext = nullptr;
    const EVP_MD* mDigest = nullptr;
};

} // namespace Crypto
