/*
 * Opens a PKCS#12 file and splits it into a private key and a certificate, which the object then
 * owns together with the parsed file and the password. The constructor either yields both or
 * throws. release() wipes the password and frees the parsed file; it serves the destructor, move
 * assignment and the constructor's error paths alike.
 */
#include "PfxCertificate.h"

#include <stdexcept>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/err.h>

#include "Config/FileHelper.h"
#include "Crypto/OpenSSLProviders.h"

namespace pki {

PfxCertificate::PfxCertificate(const std::string& path, const std::string& password)
    : mPath(path), mPassword(password)
{
    // Files made with the older encryptions need the legacy provider.
    Crypto::loadOpenSSLProviders();
    const Utilities::Binary content = quilox::FileHelper::readFileContent(path);
    if (content.length() == 0) {
        // The destructor does not run for an object whose constructor throws, so each error path
        // has to call release() itself.
        release();
        throw std::runtime_error("Error on opening PFX file");
    }
    // d2i_PKCS12 moves the pointer it is given, so it gets a copy.
    const unsigned char* cursor = content.data();
    mPkcs12 = d2i_PKCS12(nullptr, &cursor, static_cast<long>(content.length()));
    if (mPkcs12 == nullptr) {
        ERR_clear_error();
        release();
        throw std::runtime_error("Error reading PFX file");
    }
    // A file without MAC is read when the password decrypts it: a MAC made here with the
    // given password lets the parser through, and the decryption of the key decides.
    const bool withoutMac = PKCS12_mac_present(mPkcs12) == 0;
    if (withoutMac && PKCS12_set_mac(mPkcs12, mPassword.c_str(), -1, nullptr, 0, 1, nullptr) != 1) {
        ERR_clear_error();
        release();
        throw std::runtime_error("Error parsing PFX file");
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* authorities = nullptr;
    const int parsed = PKCS12_parse(mPkcs12, mPassword.c_str(), &key, &certificate, &authorities);
    // The further certificates in the file are not kept; a null stack is fine here.
    sk_X509_pop_free(authorities, X509_free);
    // With a MAC made above from the same password, the MAC check proves nothing, so the key also
    // has to match the certificate.
    if (parsed != 1 || key == nullptr || certificate == nullptr ||
        (withoutMac && X509_check_private_key(certificate, key) != 1)) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        ERR_clear_error();
        release();
        throw std::runtime_error("Error parsing PFX file");
    }
    // PrivateKey takes over the key itself, while X509Certificate makes a duplicate. That is why
    // the certificate is freed here and the key is not.
    mKey = PrivateKey(key);
    mCertificate = X509Certificate(certificate);
    X509_free(certificate);
}

PfxCertificate::PfxCertificate(PfxCertificate&& other) noexcept
    : mPath(std::move(other.mPath)),
      mPassword(std::move(other.mPassword)),
      mPkcs12(std::exchange(other.mPkcs12, nullptr)),
      mCertificate(std::move(other.mCertificate)),
      mKey(std::move(other.mKey))
{
}

PfxCertificate& PfxCertificate::operator=(PfxCertificate&& other) noexcept
{
    if (this != &other) {
        release();
        mPath = std::move(other.mPath);
        mPassword = std::move(other.mPassword);
        mPkcs12 = std::exchange(other.mPkcs12, nullptr);
        mCertificate = std::move(other.mCertificate);
        mKey = std::move(other.mKey);
    }
    return *this;
}

PfxCertificate::~PfxCertificate() { release(); }

bool PfxCertificate::hasPassword(const std::string& password) const
{
    // CRYPTO_memcmp compares equal lengths, so the sizes are checked first.
    return password.size() == mPassword.size() &&
           CRYPTO_memcmp(password.data(), mPassword.data(), password.size()) == 0;
}

void PfxCertificate::release() noexcept
{
    // Wiped before clear(), which would just set the length to zero and leave the characters in
    // memory.
    if (!mPassword.empty())
        OPENSSL_cleanse(&mPassword[0], mPassword.size());
    mPassword.clear();
    PKCS12_free(mPkcs12);
    mPkcs12 = nullptr;
}

} // namespace pki
