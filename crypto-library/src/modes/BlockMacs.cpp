// MAC and hash built from a block cipher.
#include <openssl/crypto.h>

#include <cstring>

#include "modes/BlockModes.h"
#include "output/TransformOutput.h"

namespace crlib {
namespace {

constexpr int32_t kMaxHashKeyLength = 1024;

void putLength(unsigned char* at, uint32_t n) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(n >> (8 * i));
    }
}

}  // namespace

// Data calls chain the padded input through the IV buffer; a call with no data hands the
// chaining value out and clears it.
int32_t blockCipherMac(CryptoState* handle, const unsigned char* input, int32_t length,
                       void** output, int32_t* output_length) {
    noOutput(output, output_length);
    if (!blockContextUsable(handle)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    CryptoContext* ctx = &handle->context;
    unsigned char* V = ctx->iv;
    if (V == nullptr) {
        return CRYPTO_IV_NOT_SET;
    }
    const size_t B = static_cast<size_t>(ctx->block_length);
    if (length <= 0) {
        unsigned char* mac = handOut(B, output, output_length);
        if (mac == nullptr) {
            return CRYPTO_NO_MEMORY;
        }
        std::memcpy(mac, V, B);
        std::memset(V, 0, B);
        return CRYPTO_SUCCESS;
    }
    CryptoBlockFn E = handle->descriptor->slot2.encrypt;
    const size_t n = static_cast<size_t>(length);
    const size_t r = n % B;
    for (size_t p = 0; p + B <= n; p += B) {
        xorInto(V, input + p, B);
        if (E(ctx, V, V) != CRYPTO_SUCCESS) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
    }
    if (r != 0) {
        // Last block: data, 0xFF filling and, when it fits after the data, the length.
        unsigned char last[kMaxBlockLength];
        std::memset(last, 0xFF, B);
        std::memcpy(last, input + (n - r), r);
        if (r + 4 < B) {
            putLength(last + B - 4, static_cast<uint32_t>(n));
        }
        xorInto(V, last, B);
        OPENSSL_cleanse(last, B);
        if (E(ctx, V, V) != CRYPTO_SUCCESS) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
    }
    return CRYPTO_SUCCESS;
}

// Each call keys the cipher with every key-length chunk of its padded input in turn and
// folds E(H) into H, starting from the IV buffer.
int32_t blockCipherHash(CryptoState* handle, const unsigned char* input, int32_t length,
                        void** output, int32_t* output_length) {
    noOutput(output, output_length);
    CryptoContext* ctx = &handle->context;
    const int32_t key_length = ctx->key_length;
    if (!blockContextUsable(handle) || key_length < 4 || key_length > kMaxHashKeyLength ||
        handle->descriptor->slot1.set_key == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    if (ctx->iv == nullptr) {
        return CRYPTO_IV_NOT_SET;
    }
    const size_t B = static_cast<size_t>(ctx->block_length);
    const size_t Kl = static_cast<size_t>(key_length);
    const size_t n = static_cast<size_t>(length);
    const size_t r = n % Kl;
    const size_t padded = r + 4 < Kl ? n - r + Kl : n - r + 2 * Kl;
    auto* buffer = static_cast<unsigned char*>(std::malloc(padded));
    if (buffer == nullptr) {
        return CRYPTO_NO_MEMORY;
    }
    std::memset(buffer, 0xFF, padded);
    if (n > 0) {
        std::memcpy(buffer, input, n);
    }
    putLength(buffer + padded - 4, static_cast<uint32_t>(n));

    unsigned char* H = handOut(B, output, output_length);
    if (H == nullptr) {
        OPENSSL_cleanse(buffer, padded);
        std::free(buffer);
        return CRYPTO_NO_MEMORY;
    }
    std::memcpy(H, ctx->iv, B);
    const CryptoAlgDescriptor* d = handle->descriptor;
    int32_t status = CRYPTO_SUCCESS;
    unsigned char T[kMaxBlockLength];
    for (size_t p = 0; p < padded; p += Kl) {
        if (d->slot1.set_key(ctx, buffer + p, key_length) != CRYPTO_SUCCESS ||
            d->slot2.encrypt(ctx, H, T) != CRYPTO_SUCCESS) {
            status = CRYPTO_ALG_FUNCTION_ERROR;
            break;
        }
        xorInto(H, T, B);
    }
    OPENSSL_cleanse(buffer, padded);
    std::free(buffer);
    return status;
}

}  // namespace crlib
