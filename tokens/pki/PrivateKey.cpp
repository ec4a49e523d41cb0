/*
 * Reads a PEM private key from bytes or a file, owns it, and writes it back as PEM. The
 * constructors ignore whether reading succeeded: after a failure getKey() returns null, and this
 * is how a caller can tell.
 */
#include "PrivateKey.h"

#include <utility>

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include "Config/FileHelper.h"
#include "X509Certificate.h"

namespace pki {

BioPointer binaryToBio(const Utilities::Binary& bytes)
{
    BioPointer bio(BIO_new(BIO_s_mem()), BIO_free);
    // Empty input is no error here: it gives an empty BIO, in which the PEM reader then finds no
    // key.
    if (bio && bytes.length() > 0 &&
        BIO_write(bio.get(), bytes.data(), static_cast<int>(bytes.length())) != static_cast<int>(bytes.length()))
        bio.reset();
    return bio;
}

PrivateKey::PrivateKey(const Utilities::Binary& pem, const std::string& password)
{
    readPrivateKey(pem, password);
}

PrivateKey::PrivateKey(const std::string& path, const std::string& password)
{
    readPrivateKey(quilox::FileHelper::readFileContent(path), password);
}

PrivateKey::PrivateKey(PrivateKey&& other) noexcept : mKey(std::exchange(other.mKey, nullptr)) {}

PrivateKey& PrivateKey::operator=(PrivateKey&& other) noexcept
{
    if (this != &other) {
        EVP_PKEY_free(mKey);
        mKey = std::exchange(other.mKey, nullptr);
    }
    return *this;
}

PrivateKey::~PrivateKey() { EVP_PKEY_free(mKey); }

bool PrivateKey::readBinaryPrivateKey(const Utilities::Binary&, const std::string&) { return false; }

bool PrivateKey::readPrivateKey(const Utilities::Binary& bytes, const std::string& password)
{
    return readBinaryPrivateKey(bytes, password) || readBase64PrivateKey(bytes, password);
}

bool PrivateKey::readBase64PrivateKey(const Utilities::Binary& bytes, const std::string& password)
{
    BioPointer bio = binaryToBio(bytes);
    if (!bio)
        return false;
    // Without a callback, OpenSSL takes the last argument as a zero-terminated password, so it
    // would end at a zero inside the string.
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr,
                                            const_cast<char*>(password.c_str()));
    if (key == nullptr)
        return false;
    // The old key is freed once the new one has been read; a failed read leaves it in place.
    EVP_PKEY_free(mKey);
    mKey = key;
    return true;
}

std::string PrivateKey::getAsPem() const
{
    if (mKey == nullptr)
        return {};
    BioPointer bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher makes the PEM unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), mKey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return bioToString(bio.get());
}

} // namespace pki
