#include "Crypto/OpenSSLCipherEngine.h"

#include "Crypto/CryptoException.h"
#include "Crypto/OpenSSLProviders.h"

#include <Poco/Exception.h>
#include <openssl/err.h>

namespace Crypto {

namespace {

const EVP_CIPHER* cipherFor(CipherEngine::Cipher cipher)
{
    switch (cipher) {
    case CipherEngine::Null: return EVP_enc_null();
    case CipherEngine::DesEcb: return EVP_des_ecb();
    case CipherEngine::DesCbc: return EVP_des_cbc();
    case CipherEngine::DesEdeEcb: return EVP_des_ede();
    case CipherEngine::DesEdeCbc: return EVP_des_ede_cbc();
    case CipherEngine::DesEde3Ecb: return EVP_des_ede3();
    case CipherEngine::DesEde3Cbc: return EVP_des_ede3_cbc();
    case CipherEngine::Aes128Ecb: return EVP_aes_128_ecb();
    case CipherEngine::Aes128Cbc: return EVP_aes_128_cbc();
    case CipherEngine::Aes128Ctr: return EVP_aes_128_ctr();
    case CipherEngine::Aes192Ecb: return EVP_aes_192_ecb();
    case CipherEngine::Aes192Cbc: return EVP_aes_192_cbc();
    case CipherEngine::Aes192Ctr: return EVP_aes_192_ctr();
    case CipherEngine::Aes256Ecb: return EVP_aes_256_ecb();
    case CipherEngine::Aes256Cbc: return EVP_aes_256_cbc();
    case CipherEngine::Aes256Ctr: return EVP_aes_256_ctr();
    default: return nullptr;
    }
}

void check(int result)
{
    if (result != 1) {
        ERR_clear_error();
        throw CryptoException(0);
    }
}

void checkInput(const unsigned char* in, int length, const unsigned char* out)
{
    if (length < 0 || (length > 0 && (in == nullptr || out == nullptr)))
        throw Poco::InvalidArgumentException(0);
}

} // namespace

OpenSSLCipherEngine::OpenSSLCipherEngine(Cipher cipher)
{
    loadOpenSSLProviders();
    mCipher = cipherFor(cipher);
    if (mCipher == nullptr)
        throw Poco::InvalidArgumentException(0);
    mContext = EVP_CIPHER_CTX_new();
    if (mContext == nullptr)
        throw Poco::OutOfMemoryException(0);
    mKey.resize(static_cast<unsigned int>(keyLength()), false);
}

OpenSSLCipherEngine::~OpenSSLCipherEngine()
{
    // Frees the key schedule wiped.
    EVP_CIPHER_CTX_free(mContext);
}

int OpenSSLCipherEngine::keyLength() const
{
    return EVP_CIPHER_get_key_length(mCipher);
}

int OpenSSLCipherEngine::ivLength() const
{
    return EVP_CIPHER_get_iv_length(mCipher);
}

int OpenSSLCipherEngine::blockSize() const
{
    return EVP_CIPHER_get_block_size(mCipher);
}

void OpenSSLCipherEngine::init(const Utilities::Binary& iv, bool encrypting)
{
    if (iv.length() < static_cast<unsigned int>(ivLength()))
        throw Poco::InvalidArgumentException(0);
    const unsigned char* ivBytes = ivLength() > 0 ? iv.data() : nullptr;
    if (encrypting)
        check(EVP_EncryptInit(mContext, mCipher, mKey.data(), ivBytes));
    else
        check(EVP_DecryptInit(mContext, mCipher, mKey.data(), ivBytes));
    check(EVP_CIPHER_CTX_set_padding(mContext, mPaddingState ? 1 : 0));
}

void OpenSSLCipherEngine::encryptInit(const Utilities::Binary& iv)
{
    init(iv, true);
}

void OpenSSLCipherEngine::decryptInit(const Utilities::Binary& iv)
{
    init(iv, false);
}

int OpenSSLCipherEngine::encryptUpdate(const unsigned char* in, int length, unsigned char* out)
{
    checkInput(in, length, out);
    int written = 0;
    check(EVP_EncryptUpdate(mContext, out, &written, in, length));
    return written;
}

int OpenSSLCipherEngine::encryptFinal(unsigned char* out)
{
    if (out == nullptr)
        throw Poco::InvalidArgumentException(0);
    int written = 0;
    check(EVP_EncryptFinal(mContext, out, &written));
    return written;
}

int OpenSSLCipherEngine::decryptUpdate(const unsigned char* in, int length, unsigned char* out)
{
    checkInput(in, length, out);
    int written = 0;
    check(EVP_DecryptUpdate(mContext, out, &written, in, length));
    return written;
}

int OpenSSLCipherEngine::decryptFinal(unsigned char* out)
{
    if (out == nullptr)
        throw Poco::InvalidArgumentException(0);
    int written = 0;
    check(EVP_DecryptFinal(mContext, out, &written));
    return written;
}

} // namespace Crypto
