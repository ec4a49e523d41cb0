#include "StaticAlgorithms.h"
#include "Zelk2Compact.h"
#include "ZelkDescriptor.h"
#include "ZelkKeyBlock.h"
#include "ZelkPlugins.h"

#include <openssl/crypto.h>

#include <cstring>

CryptoAlgDescriptor zelk2;

namespace {

constexpr int32_t kKeyLength = 32;
constexpr uint32_t kBlockLength = 16;

uint32_t* roundKeysOf(CryptoContext* ctx) {
    return ctx == nullptr ? nullptr : static_cast<uint32_t*>(ctx->private_data);
}

}  // namespace

extern "C" {

int32_t zelk2_init(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    ctx->private_data = zelk::allocateKeyBlock(zelk::kZelk2CompactContextBytes);
    return ctx->private_data != nullptr ? CRYPTO_SUCCESS : CRYPTO_NO_MEMORY;
}

int32_t zelk2_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    uint32_t* roundKeys = roundKeysOf(ctx);
    if (roundKeys == nullptr || key == nullptr || length != kKeyLength) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    unsigned char working[kKeyLength];
    std::memcpy(working, key, sizeof working);
    zelk::zelk2CompactSetKey(roundKeys, working);
    OPENSSL_cleanse(working, sizeof working);
    return CRYPTO_SUCCESS;
}

int32_t zelk2_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = roundKeysOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk::zelk2CompactEncrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk2_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = roundKeysOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk::zelk2CompactDecrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk2_release(CryptoContext* ctx) {
    if (ctx != nullptr) {
        zelk::releaseKeyBlock(ctx->private_data, zelk::kZelk2CompactContextBytes);
        ctx->private_data = nullptr;
    }
    return CRYPTO_SUCCESS;
}

void initialize_zelk2(void) {
    zelk::fillBlockCipherDescriptor(zelk2, "zelk2", CRYPTO_ID_ZELK2, kBlockLength, kKeyLength,
                                    {zelk2_setkey, zelk2_encrypt, zelk2_decrypt, zelk2_init,
                                     zelk2_release});
}

}  // extern "C"
