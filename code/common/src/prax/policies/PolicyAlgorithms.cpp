#include "policies/PolicyAlgorithms.h"

#include "tunnel/SecurityAssociation.h"

#include <CryptoLibrary.h>

namespace {

bool registeredAs(uint32_t id, uint32_t kind) {
    char name[CRYPTO_ALG_NAME_SIZE] = {};
    if (id == 0 || GetHashAlgName(id, name) == nullptr) {
        return false;
    }
    CryptoAlgDescriptor* descriptor = nullptr;
    return CryptoAlgGet(&descriptor, name) == CRYPTO_SUCCESS && descriptor != nullptr &&
           descriptor->kind == kind;
}

}  // namespace

bool policyAlgorithmsSupported(uint32_t hashAlg, uint32_t cipherAlg) {
    return registeredAs(hashAlg, CRYPTO_KIND_DIGEST) &&
           (cipherAlg == 0 || registeredAs(cipherAlg, CRYPTO_KIND_BLOCK_CIPHER));
}

std::string policyAlgorithmName(uint32_t id) {
    char name[CRYPTO_ALG_NAME_SIZE] = {};
    const char* found = id == 0 ? nullptr : GetEncAlgName(id, name);
    return found == nullptr ? std::string() : std::string(found);
}

uint32_t policyAlgorithmId(const std::string& name) {
    return name.empty() ? 0 : GetHashAlgCode(name.c_str());
}
