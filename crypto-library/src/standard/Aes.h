// AES entry points ("aes" and "aes256" share them; the key length picks the variant).
#ifndef CRYPTO_AES_H
#define CRYPTO_AES_H

#include <cstddef>

#include "CryptoLibrary.h"

extern "C" {
int32_t aes_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length);
int32_t aes_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t aes_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t aes_init(CryptoContext* ctx);
int32_t aes_release(CryptoContext* ctx);
}

namespace crlib {

// Whole-buffer ECB and CBC (length a multiple of 16, in place); CBC chains through ctx->iv.
bool aesEcb(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt);
bool aesCbc(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt);

}  // namespace crlib

#endif
