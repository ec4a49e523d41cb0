#include "Crypto/OpenSSLProviders.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

namespace Crypto {

namespace {

OSSL_PROVIDER* gDefault = nullptr;
OSSL_PROVIDER* gLegacy = nullptr;

// Runs before OpenSSL's own clean-up, which was registered earlier, when OpenSSL started.
void unloadProviders()
{
    if (gLegacy != nullptr)
        OSSL_PROVIDER_unload(gLegacy);
    if (gDefault != nullptr)
        OSSL_PROVIDER_unload(gDefault);
    gLegacy = nullptr;
    gDefault = nullptr;
}

OSSL_PROVIDER* loadProvider(const char* name)
{
    OSSL_PROVIDER* provider = OSSL_PROVIDER_load(nullptr, name);
    if (provider == nullptr) {
        ERR_clear_error();
        throw std::runtime_error(std::string("Failed to load the OpenSSL \"") + name + "\" provider");
    }
    return provider;
}

} // namespace

void loadOpenSSLProviders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading any provider explicitly stops OpenSSL from loading "default" by itself.
        if (gDefault == nullptr)
            gDefault = loadProvider("default");
        gLegacy = loadProvider("legacy");
        std::atexit(unloadProviders);
    });
}

} // namespace Crypto
