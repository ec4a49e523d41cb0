// MD5, SHA-1 and SHA-256 entry points. The running digest lives at ctx->digest_state.
#ifndef CRYPTO_DIGESTS_H
#define CRYPTO_DIGESTS_H

#include "CryptoLibrary.h"

extern "C" {
int32_t md5_init(CryptoContext* ctx);
int32_t md5_release(CryptoContext* ctx);
int32_t md5_start(CryptoContext* ctx);
int32_t md5_update(CryptoContext* ctx, const unsigned char* data, int32_t length);
int32_t md5_final(CryptoContext* ctx, unsigned char* out);

int32_t sha1_init(CryptoContext* ctx);
int32_t sha1_release(CryptoContext* ctx);
int32_t sha1_begin(CryptoContext* ctx);
int32_t sha1_hash(CryptoContext* ctx, const unsigned char* data, int32_t length);
int32_t sha1_end(CryptoContext* ctx, unsigned char* out);

int32_t sha256_init(CryptoContext* ctx);
int32_t sha256_release(CryptoContext* ctx);
int32_t sha256_begin(CryptoContext* ctx);
int32_t sha256_hash(CryptoContext* ctx, const unsigned char* data, int32_t length);
int32_t sha256_end(CryptoContext* ctx, unsigned char* out);

// Loads a chaining value (32 bytes, eight big-endian words) and a byte count into a
// SHA-256 running state (ctx->digest_state of a "sha256" handle); the partial block is emptied.
int32_t sha256_set(void* state, const unsigned char* value, uint64_t count);
// Writes the running state's chaining value as 32 big-endian bytes.
int32_t sha256_state(const void* state, unsigned char* out);
}

#endif
