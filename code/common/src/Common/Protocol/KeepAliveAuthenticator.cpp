#include "Protocol/KeepAliveAuthenticator.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace quilox {

std::string KeepAliveAuthenticator::compute(const void* macKey, std::size_t macKeyLength, std::uint32_t userId) {
    const unsigned char id[4] = {
        static_cast<unsigned char>(userId),
        static_cast<unsigned char>(userId >> 8),
        static_cast<unsigned char>(userId >> 16),
        static_cast<unsigned char>(userId >> 24),
    };
    static const unsigned char NO_KEY = 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (macKeyLength > static_cast<std::size_t>(INT32_MAX) ||
        HMAC(EVP_sha256(), macKey != nullptr ? macKey : &NO_KEY, static_cast<int>(macKeyLength), id, sizeof id,
             digest, &length) == nullptr ||
        length < SIZE) {
        OPENSSL_cleanse(digest, sizeof digest);
        throw std::runtime_error("Failed to compute keep-alive authenticator.");
    }
    std::string result(reinterpret_cast<const char*>(digest), SIZE);
    OPENSSL_cleanse(digest, sizeof digest);
    return result;
}

std::string KeepAliveAuthenticator::compute(const std::string& macKey, std::uint32_t userId) {
    return compute(macKey.data(), macKey.size(), userId);
}

bool KeepAliveAuthenticator::matches(const std::string& expected, const std::string& received) {
    return expected.size() == SIZE && received.size() == SIZE &&
           CRYPTO_memcmp(expected.data(), received.data(), SIZE) == 0;
}

}  // namespace quilox
