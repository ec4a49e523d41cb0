#include "KeyHandler.h"

#include "OpenSslError.h"
#include "PemFileWriter.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace credwright {

KeyPtr KeyHandler::generate(int bits) {
    if (bits < MIN_BITS) {
        throw std::invalid_argument("Key size must be >= 2048.");
    }
    if (bits > MAX_BITS) {
        throw std::invalid_argument("Key size must be <= 16384.");
    }
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    if (context == nullptr) {
        throw std::runtime_error("EVP Public/Private key new id assignment failed.");
    }
    EVP_PKEY* key = nullptr;
    const bool generated = EVP_PKEY_keygen_init(context) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits) > 0 &&
                           EVP_PKEY_keygen(context, &key) > 0;
    EVP_PKEY_CTX_free(context);
    if (!generated) {
        EVP_PKEY_free(key);
        throw std::runtime_error("Key generation failed: " + getOpenSslError());
    }
    return KeyPtr(key);
}

void KeyHandler::save(const EVP_PKEY* key, const std::filesystem::path& path) {
    const std::string name = path.string();
    PemFileWriter::write(
        path, 0600,
        [key](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        },
        "Failed to create file '" + name + "' to save key.", "File '" + name + "' created, but failed to write key.");
}

}  // namespace credwright
