// DES and triple DES on OpenSSL's low-level DES functions, which need no provider
// (single DES is otherwise only in the legacy provider).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "standard/Des.h"

#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cstdlib>
#include <cstring>

namespace {

// Per-context state for both ciphers. Single DES uses schedule[0] only, triple DES all three. The
// zero fill in allocate makes keyed start out false.
struct DesPrivate {
    DES_key_schedule schedule[3];
    int keyed;
};

DesPrivate* privateOf(CryptoContext* ctx) {
    return static_cast<DesPrivate*>(ctx != nullptr ? ctx->private_data : nullptr);
}

// Returns the state only once a key is set, so the cipher functions never run on an empty
// schedule.
DesPrivate* keyed(CryptoContext* ctx) {
    DesPrivate* p = privateOf(ctx);
    return p != nullptr && p->keyed ? p : nullptr;
}

int32_t allocate(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    ctx->private_data = std::calloc(1, sizeof(DesPrivate));
    return ctx->private_data != nullptr ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

// Wipes the key schedules before freeing them, since they reveal the key. Clearing the pointer
// makes a second release harmless and makes later cipher calls fail in keyed.
int32_t release(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    if (ctx->private_data != nullptr) {
        OPENSSL_cleanse(ctx->private_data, sizeof(DesPrivate));
        std::free(ctx->private_data);
        ctx->private_data = nullptr;
    }
    return CRYPTO_SUCCESS;
}

// Expands exactly 8 key bytes. The unchecked variant accepts keys with wrong parity bits and weak
// keys, so setting a key fails only on its length or a null pointer. The stack copy of the key is
// wiped afterwards.
void schedule(const unsigned char* key, DES_key_schedule* out) {
    DES_cblock block;
    std::memcpy(block, key, sizeof(block));
    DES_set_key_unchecked(&block, out);
    OPENSSL_cleanse(block, sizeof(block));
}

// Handles one 8-byte block; enc is DES_ENCRYPT or DES_DECRYPT.
int32_t single(CryptoContext* ctx, const unsigned char* in, unsigned char* out, int enc) {
    DesPrivate* p = keyed(ctx);
    if (p == nullptr || in == nullptr || out == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    // The local copy gives the library the DES_cblock type it expects without casting away const,
    // and lets in and out overlap.
    DES_cblock block;
    std::memcpy(block, in, sizeof(block));
    DES_ecb_encrypt(&block, reinterpret_cast<DES_cblock*>(out), &p->schedule[0], enc);
    return CRYPTO_SUCCESS;
}

// Encrypts with key 1, decrypts with key 2 and encrypts with key 3; decryption runs the reverse.
// With three equal keys the first two steps cancel out, which leaves single DES.
int32_t triple(CryptoContext* ctx, const unsigned char* in, unsigned char* out, int enc) {
    DesPrivate* p = keyed(ctx);
    if (p == nullptr || in == nullptr || out == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    DES_cblock block;
    std::memcpy(block, in, sizeof(block));
    DES_ecb3_encrypt(&block, reinterpret_cast<DES_cblock*>(out), &p->schedule[0],
                     &p->schedule[1], &p->schedule[2], enc);
    return CRYPTO_SUCCESS;
}

}  // namespace

extern "C" {

int32_t des_init(CryptoContext* ctx) { return allocate(ctx); }
int32_t des_release(CryptoContext* ctx) { return release(ctx); }

// Longer keys are accepted, but only the first 8 bytes count. A refused call leaves an earlier key
// in force.
int32_t des_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    DesPrivate* p = privateOf(ctx);
    if (p == nullptr || key == nullptr || length < 8) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    schedule(key, &p->schedule[0]);
    p->keyed = 1;
    return CRYPTO_SUCCESS;
}

int32_t des_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    return single(ctx, in, out, DES_ENCRYPT);
}

int32_t des_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    return single(ctx, in, out, DES_DECRYPT);
}

int32_t tripledes_init(CryptoContext* ctx) { return allocate(ctx); }
int32_t tripledes_release(CryptoContext* ctx) { return release(ctx); }

// 8 bytes: all three keys equal; 16: key 3 = key 1; 24: three independent keys.
int32_t tripledes_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    DesPrivate* p = privateOf(ctx);
    if (p == nullptr || key == nullptr || (length != 8 && length != 16 && length != 24)) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    // Offsets of keys 2 and 3 within the buffer: 0 and 0 for 8 bytes, 8 and 0 for 16, 8 and 16 for
    // 24. They never point past the given length.
    const int second = length > 8 ? 8 : 0;
    const int third = length > 16 ? 16 : 0;
    schedule(key, &p->schedule[0]);
    schedule(key + second, &p->schedule[1]);
    schedule(key + third, &p->schedule[2]);
    p->keyed = 1;
    return CRYPTO_SUCCESS;
}

int32_t tripledes_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    return triple(ctx, in, out, DES_ENCRYPT);
}

int32_t tripledes_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    return triple(ctx, in, out, DES_DECRYPT);
}

}  // extern "C"

namespace crlib {

// Fails without a key or an IV. Length has to be a multiple of 8, which the caller ensures.
bool desCbc(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt) {
    DesPrivate* p = keyed(ctx);
    if (p == nullptr || ctx->iv == nullptr) {
        return false;
    }
    // The ncbc variant writes the last ciphertext block back to the IV, which DES_cbc_encrypt does
    // not; without that, the next call would not continue the chain.
    DES_ncbc_encrypt(data, data, static_cast<long>(length), &p->schedule[0],
                     reinterpret_cast<DES_cblock*>(ctx->iv), encrypt ? DES_ENCRYPT : DES_DECRYPT);
    return true;
}

bool tripleDesCbc(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt) {
    DesPrivate* p = keyed(ctx);
    if (p == nullptr || ctx->iv == nullptr) {
        return false;
    }
    // This function also updates the IV in place, so no separate copy is needed as in aesCbc.
    DES_ede3_cbc_encrypt(data, data, static_cast<long>(length), &p->schedule[0], &p->schedule[1],
                         &p->schedule[2], reinterpret_cast<DES_cblock*>(ctx->iv),
                         encrypt ? DES_ENCRYPT : DES_DECRYPT);
    return true;
}

}  // namespace crlib
