#include "Crypto/OpenSSLDigestEngine.h"

#include "Crypto/CryptoException.h"
#include "Crypto/OpenSSLProviders.h"

#include <Poco/Exception.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/params.h>

namespace Crypto {

namespace {

// OpenSSL 3 takes a null key pointer as "no key"; an empty key must still be a key.
const unsigned char kNoBytes[1] = {0};

const unsigned char* bytesOf(const Utilities::Binary& value)
{
    return value.length() > 0 ? value.data() : kNoBytes;
}

const EVP_MD* digestFor(DigestEngine::Algorithm algorithm)
{
    switch (algorithm) {
    case DigestEngine::Null: return EVP_md_null();
    case DigestEngine::Md5: return EVP_md5();
    case DigestEngine::Sha1: return EVP_sha1();
    case DigestEngine::Ripemd160: return EVP_ripemd160();
    case DigestEngine::Sha224: return EVP_sha224();
    case DigestEngine::Sha256: return EVP_sha256();
    case DigestEngine::Sha384: return EVP_sha384();
    case DigestEngine::Sha512: return EVP_sha512();
    }
    return nullptr;
}

void check(int result)
{
    if (result != 1) {
        ERR_clear_error();
        throw CryptoException(0);
    }
}

void checkInput(const unsigned char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0))
        throw Poco::InvalidArgumentException(0);
}

// OpenSSL calls through a null update function on a context that was never begun or is spent.
void checkRunning(const EVP_MD_CTX* context)
{
    if (EVP_MD_CTX_get0_md(context) == nullptr)
        throw CryptoException(0);
}

// Copies an OpenSSL result out of a stack buffer and wipes the buffer.
Utilities::Binary takeResult(unsigned char* buffer, size_t size, unsigned int length)
{
    Utilities::Binary result(buffer, length);
    OPENSSL_cleanse(buffer, size);
    return result;
}

} // namespace

OpenSSLDigestEngine::OpenSSLDigestEngine(Algorithm algorithm)
{
    loadOpenSSLProviders();
    mDigest = digestFor(algorithm);
    if (mDigest == nullptr)
        throw Poco::InvalidArgumentException(0);

    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (mac == nullptr) {
        ERR_clear_error();
        throw CryptoException(0);
    }
    mHmacContext = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
    if (mHmacContext == nullptr)
        throw Poco::OutOfMemoryException(0);

    mDigestContext = EVP_MD_CTX_new();
    if (mDigestContext == nullptr) {
        EVP_MAC_CTX_free(mHmacContext);
        throw Poco::OutOfMemoryException(0);
    }
}

OpenSSLDigestEngine::~OpenSSLDigestEngine()
{
    // Both frees wipe the state they hold, the MAC context its copy of the key as well.
    EVP_MD_CTX_free(mDigestContext);
    EVP_MAC_CTX_free(mHmacContext);
}

void OpenSSLDigestEngine::digestInit()
{
    check(EVP_DigestInit(mDigestContext, mDigest));
}

void OpenSSLDigestEngine::digestUpdate(const unsigned char* data, int length)
{
    checkInput(data, length);
    checkRunning(mDigestContext);
    check(EVP_DigestUpdate(mDigestContext, data, static_cast<size_t>(length)));
}

Utilities::Binary OpenSSLDigestEngine::digestFinal()
{
    unsigned char buffer[EVP_MAX_MD_SIZE] = {0};
    unsigned int length = 0;
    checkRunning(mDigestContext);
    check(EVP_DigestFinal(mDigestContext, buffer, &length));
    return takeResult(buffer, sizeof(buffer), length);
}

void OpenSSLDigestEngine::hmacInit()
{
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                         const_cast<char*>(EVP_MD_get0_name(mDigest)), 0),
        OSSL_PARAM_construct_end(),
    };
    check(EVP_MAC_init(mHmacContext, bytesOf(mKey), mKey.length(), params));
}

void OpenSSLDigestEngine::hmacUpdate(const unsigned char* data, int length)
{
    checkInput(data, length);
    check(EVP_MAC_update(mHmacContext, data, static_cast<size_t>(length)));
}

Utilities::Binary OpenSSLDigestEngine::hmacFinal()
{
    unsigned char buffer[EVP_MAX_MD_SIZE] = {0};
    size_t length = 0;
    check(EVP_MAC_final(mHmacContext, buffer, &length, sizeof(buffer)));
    return takeResult(buffer, sizeof(buffer), static_cast<unsigned int>(length));
}

Utilities::Binary OpenSSLDigestEngine::hmac(const unsigned char* data, int length)
{
    checkInput(data, length);
    unsigned char buffer[EVP_MAX_MD_SIZE] = {0};
    unsigned int written = 0;
    if (HMAC(mDigest, bytesOf(mKey), static_cast<int>(mKey.length()), data, static_cast<size_t>(length),
             buffer, &written) == nullptr)
        check(0);
    return takeResult(buffer, sizeof(buffer), written);
}

Utilities::Binary OpenSSLDigestEngine::generateKey(const std::string& password, const Utilities::Binary& salt,
                                                   int iterations, int length) const
{
    if (length < 0)
        throw Poco::InvalidArgumentException(0);
    if (length == 0)
        return Utilities::Binary();
    Utilities::Binary result(static_cast<unsigned int>(length), 0);
    check(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytesOf(salt),
                            static_cast<int>(salt.length()), iterations, mDigest, length, result.data()));
    return result;
}

} // namespace Crypto
