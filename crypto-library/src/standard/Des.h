// DES and triple-DES entry points.
#ifndef CRYPTO_DES_H
#define CRYPTO_DES_H

#include <cstddef>

#include "CryptoLibrary.h"

extern "C" {
// Needs at least 8 key bytes and uses the first 8.
int32_t des_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length);
// Takes one 8-byte block, and in may equal out. Returns CRYPTO_ALG_FUNCTION_ERROR until a key is
// set.
int32_t des_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t des_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t des_init(CryptoContext* ctx);
int32_t des_release(CryptoContext* ctx);

// Accepts 8, 16 or 24 bytes and refuses any other length.
int32_t tripledes_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length);
int32_t tripledes_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t tripledes_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t tripledes_init(CryptoContext* ctx);
int32_t tripledes_release(CryptoContext* ctx);
}

namespace crlib {

// Whole-buffer CBC (length a multiple of 8, in place), chaining through ctx->iv.
bool desCbc(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt);
// Returns false, with data untouched, when the key or ctx->iv is missing.
bool tripleDesCbc(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt);

}  // namespace crlib

#endif
