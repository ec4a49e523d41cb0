// SHA-1 on OpenSSL's low-level digest functions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "digests/DigestState.h"
#include "digests/Digests.h"

using crlib::digestState;

extern "C" {

int32_t sha1_init(CryptoContext* ctx) { return crlib::allocateDigestState<SHA_CTX>(ctx); }
int32_t sha1_release(CryptoContext* ctx) { return crlib::releaseDigestState<SHA_CTX>(ctx); }

// Needs the state from sha1_init, and must run before each message because sha1_end uses the state
// up.
int32_t sha1_begin(CryptoContext* ctx) {
    SHA_CTX* state = digestState<SHA_CTX>(ctx);
    return state != nullptr && SHA1_Init(state) == 1 ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

int32_t sha1_hash(CryptoContext* ctx, const unsigned char* data, int32_t length) {
    SHA_CTX* state = digestState<SHA_CTX>(ctx);
    // A null pointer is accepted only together with length zero.
    if (state == nullptr || length < 0 || (data == nullptr && length > 0)) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    // Unlike md5_update, an empty piece counts as success and leaves the state unchanged.
    if (length == 0) {
        return CRYPTO_SUCCESS;
    }
    return SHA1_Update(state, data, static_cast<size_t>(length)) == 1 ? CRYPTO_SUCCESS
                                                                       : CRYPTO_ALG_FUNCTION_ERROR;
}

// Writes 20 bytes and finishes the running state itself, not a copy, so sha1_begin has to come
// before further data; finishingCall does that after handing out the result.
int32_t sha1_end(CryptoContext* ctx, unsigned char* out) {
    SHA_CTX* state = digestState<SHA_CTX>(ctx);
    if (state == nullptr || out == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    return SHA1_Final(out, state) == 1 ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

}  // extern "C"
