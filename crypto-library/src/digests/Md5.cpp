// MD5 on OpenSSL's low-level digest functions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "digests/DigestState.h"
#include "digests/Digests.h"

using crlib::digestState;

extern "C" {

int32_t md5_init(CryptoContext* ctx) { return crlib::allocateDigestState<MD5_CTX>(ctx); }
int32_t md5_release(CryptoContext* ctx) { return crlib::releaseDigestState<MD5_CTX>(ctx); }

// Needs md5_init first. Calling it again drops whatever was hashed and starts a new message.
int32_t md5_start(CryptoContext* ctx) {
    MD5_CTX* state = digestState<MD5_CTX>(ctx);
    return state != nullptr && MD5_Init(state) == 1 ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

// A zero length is refused.
int32_t md5_update(CryptoContext* ctx, const unsigned char* data, int32_t length) {
    MD5_CTX* state = digestState<MD5_CTX>(ctx);
    // A zero length never arrives from digestHash, which takes it as the finishing call, and
    // setDigestKey hashes only keys longer than a block.
    if (state == nullptr || length <= 0 || data == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    return MD5_Update(state, data, static_cast<size_t>(length)) == 1 ? CRYPTO_SUCCESS
                                                                      : CRYPTO_ALG_FUNCTION_ERROR;
}

// Writes 16 bytes. The running state is left as it was, so more data would continue the same
// message until md5_start is called.
int32_t md5_final(CryptoContext* ctx, unsigned char* out) {
    MD5_CTX* state = digestState<MD5_CTX>(ctx);
    if (state == nullptr || out == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    // MD5_Final clears the state; finishing a copy keeps it as the entry promises.
    MD5_CTX copy = *state;
    const int ok = MD5_Final(out, &copy);
    // The copy holds words derived from the message or key, so it is wiped whether or not
    // finishing succeeded.
    OPENSSL_cleanse(&copy, sizeof(copy));
    return ok == 1 ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

}  // extern "C"
