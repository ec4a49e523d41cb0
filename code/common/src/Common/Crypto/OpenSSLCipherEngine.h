#pragma once

#include "Crypto/CipherEngine.h"
#include "Utilities/NonCopyable.h"

#include <openssl/evp.h>

namespace Crypto {

// Cipher numbers 0 to 15 over OpenSSL's EVP cipher interface.
class OpenSSLCipherEngine : public CipherEngine, public Utilities::NonCopyable
{
public:
    explicit OpenSSLCipherEngine(Cipher cipher);
    ~OpenSSLCipherEngine() override;

    int keyLength() const override;
    int ivLength() const override;
    int blockSize() const override;

    void encryptInit(const Utilities::Binary& iv) override;
    int encryptUpdate(const unsigned char* in, int length, unsigned char* out) override;
    int encryptFinal(unsigned char* out) override;
    void decryptInit(const Utilities::Binary& iv) override;
    int decryptUpdate(const unsigned char* in, int length, unsigned char* out) override;
    int decryptFinal(unsigned char* out) override;

private:
    void init(const Utilities::Binary& iv, bool encrypting);

    EVP_CIPHER_CTX* mContext = nullptr;
    const EVP_CIPHER* mCipher = nullptr;
};

} // namespace Crypto
