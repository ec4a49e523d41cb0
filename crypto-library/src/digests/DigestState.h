// Allocation of a digest's running state in the context.
#ifndef CRYPTO_DIGEST_STATE_H
#define CRYPTO_DIGEST_STATE_H

#include <openssl/crypto.h>

#include <cstdlib>

#include "CryptoLibrary.h"

namespace crlib {

// The state comes back zero-filled, which is not yet a started digest; the algorithm's begin entry
// must still load its initial values.
template <typename State>
int32_t allocateDigestState(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    ctx->digest_state = std::calloc(1, sizeof(State));
    return ctx->digest_state != nullptr ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

// State must be the type used for allocation, since its size sets how much is wiped. The pointer
// is nulled, so a repeated release succeeds without freeing again.
template <typename State>
int32_t releaseDigestState(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    if (ctx->digest_state != nullptr) {
        OPENSSL_cleanse(ctx->digest_state, sizeof(State));
        std::free(ctx->digest_state);
        ctx->digest_state = nullptr;
    }
    return CRYPTO_SUCCESS;
}

// Gives null both for a missing context and for a state not allocated, so callers need one test.
template <typename State>
State* digestState(CryptoContext* ctx) {
    return static_cast<State*>(ctx != nullptr ? ctx->digest_state : nullptr);
}

}  // namespace crlib

#endif
