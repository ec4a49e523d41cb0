#include "StaticAlgorithms.h"
#include "Zelk128.h"
#include "ZelkDescriptor.h"
#include "ZelkKeyBlock.h"
#include "ZelkPlugins.h"

CryptoAlgDescriptor zelk128;

namespace {

constexpr int32_t kKeyLength = 16;
constexpr uint32_t kBlockLength = 16;

uint32_t* roundKeysOf(CryptoContext* ctx) {
    return ctx == nullptr ? nullptr : static_cast<uint32_t*>(ctx->private_data);
}

}  // namespace

extern "C" {

int32_t zelk128_init(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    ctx->private_data = zelk::allocateKeyBlock(kZelk128ContextBytes);
    return ctx->private_data != nullptr ? CRYPTO_SUCCESS : CRYPTO_NO_MEMORY;
}

int32_t zelk128_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    uint32_t* roundKeys = roundKeysOf(ctx);
    if (roundKeys == nullptr || key == nullptr || length != kKeyLength) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk128set_key(key, roundKeys);
    return CRYPTO_SUCCESS;
}

int32_t zelk128_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = roundKeysOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk128encrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk128_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = roundKeysOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk128decrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk128_release(CryptoContext* ctx) {
    if (ctx != nullptr) {
        zelk::releaseKeyBlock(ctx->private_data, kZelk128ContextBytes);
        ctx->private_data = nullptr;
    }
    return CRYPTO_SUCCESS;
}

void initialize_zelk128(void) {
    zelk::fillBlockCipherDescriptor(zelk128, "zelk", CRYPTO_ID_ZELK128, kBlockLength, kKeyLength,
                                    {zelk128_setkey, zelk128_encrypt, zelk128_decrypt,
                                     zelk128_init, zelk128_release});
}

}  // extern "C"
