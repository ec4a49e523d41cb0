// SHA-256 on OpenSSL's low-level digest functions, with access to the chaining value.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>

#include "digests/DigestState.h"
#include "digests/Digests.h"

using crlib::digestState;

extern "C" {

int32_t sha256_init(CryptoContext* ctx) { return crlib::allocateDigestState<SHA256_CTX>(ctx); }
int32_t sha256_release(CryptoContext* ctx) { return crlib::releaseDigestState<SHA256_CTX>(ctx); }

// Loads the initial chaining value into the state that sha256_init allocated. Any data hashed so
// far is dropped.
int32_t sha256_begin(CryptoContext* ctx) {
    SHA256_CTX* state = digestState<SHA256_CTX>(ctx);
    return state != nullptr && SHA256_Init(state) == 1 ? CRYPTO_SUCCESS
                                                       : CRYPTO_ALG_FUNCTION_ERROR;
}

int32_t sha256_hash(CryptoContext* ctx, const unsigned char* data, int32_t length) {
    SHA256_CTX* state = digestState<SHA256_CTX>(ctx);
    if (state == nullptr || length < 0 || (data == nullptr && length > 0)) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    // An empty piece succeeds without touching the state, even when data is null.
    if (length == 0) {
        return CRYPTO_SUCCESS;
    }
    return SHA256_Update(state, data, static_cast<size_t>(length)) == 1
               ? CRYPTO_SUCCESS
               : CRYPTO_ALG_FUNCTION_ERROR;
}

// Writes 32 bytes and uses up the running state; sha256_begin must precede the next message.
int32_t sha256_end(CryptoContext* ctx, unsigned char* out) {
    SHA256_CTX* state = digestState<SHA256_CTX>(ctx);
    if (state == nullptr || out == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    return SHA256_Final(out, state) == 1 ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

// Stands in for sha256_begin when resuming a message. The partial block is emptied, so count
// should be a multiple of 64 for the result to be a true SHA-256 digest.
int32_t sha256_set(void* state, const unsigned char* value, uint64_t count) {
    auto* s = static_cast<SHA256_CTX*>(state);
    if (s == nullptr || value == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    for (int i = 0; i < 8; ++i) {
        const unsigned char* w = value + 4 * i;
        // Assembling each word from bytes gives the same value on any host byte order and needs no
        // alignment of the input.
        s->h[i] = static_cast<SHA_LONG>(w[0]) << 24 | static_cast<SHA_LONG>(w[1]) << 16 |
                static_cast<SHA_LONG>(w[2]) << 8 | w[3];
    }
    // OpenSSL keeps the length in bits as two 32-bit halves: 64 bytes become 512, so Nl is 512 and
    // Nh is 0.
    const uint64_t bits = count << 3;
    s->Nl = static_cast<SHA_LONG>(bits & 0xFFFFFFFFu);
    s->Nh = static_cast<SHA_LONG>(bits >> 32);
    std::memset(s->data, 0, sizeof(s->data));
    s->num = 0;
    // SHA256_Final takes the number of bytes to write from this field.
    s->md_len = SHA256_DIGEST_LENGTH;
    return CRYPTO_SUCCESS;
}

// Covers whole blocks only: bytes waiting in the partial block are not part of the value, so it
// can be resumed only after a multiple of 64 bytes.
int32_t sha256_state(const void* state, unsigned char* out) {
    const auto* s = static_cast<const SHA256_CTX*>(state);
    if (s == nullptr || out == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<unsigned char>(s->h[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(s->h[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(s->h[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(s->h[i]);
    }
    return CRYPTO_SUCCESS;
}

}  // extern "C"
