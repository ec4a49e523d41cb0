#include "CredwrightApp.h"

#include <openssl/provider.h>

int main(int argc, char** argv) {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return credwright::runCredwright(argc, argv);
}
