#pragma once

#include "Credential.h"

#include <filesystem>

namespace credwright {

class KeyHandler {
public:
    static constexpr int MIN_BITS = 2048;
    static constexpr int MAX_BITS = 16384;  // OpenSSL's largest RSA modulus

    // A new RSA private key with the default public exponent 65537.
    static KeyPtr generate(int bits);
    static void free(KeyPtr& key) { key.reset(); }
    // Unencrypted PKCS#8 PEM, readable and writable by the owner only.
    static void save(const EVP_PKEY* key, const std::filesystem::path& path);
};

}  // namespace credwright
