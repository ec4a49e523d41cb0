/*
 * Makes the Zelk128 block functions available to the library as the algorithm "zelk". Each keyed
 * entry fetches the round-key block from the context, answers CRYPTO_ALG_FUNCTION_ERROR if there
 * is none, and otherwise passes on to the plain cipher function. The order is init, then set key,
 * then blocks, then release.
 */
#include "Zelk128.h"
#include "ZelkDescriptor.h"
#include "ZelkKeyBlock.h"
#include "ZelkPlugins.h"
#include "ZelkStaticAlgorithms.h"

// Not usable until initialize_zelk128 has filled it.
CryptoAlgDescriptor zelk128;

namespace {

constexpr int32_t kKeyLength = 16;
constexpr uint32_t kBlockLength = 16;

}  // namespace

extern "C" {

int32_t zelk128_init(CryptoContext* ctx) {
    // Release must be given the same size as is used here.
    return zelk::initKeyBlockContext(ctx, kZelk128ContextBytes);
}

int32_t zelk128_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    uint32_t* roundKeys = zelk::keyBlockOf(ctx);
    // The length has to be exactly 16, because zelk128set_key reads that many bytes without a
    // check of its own. A refused key leaves the existing round keys as they were.
    if (roundKeys == nullptr || key == nullptr || length != kKeyLength) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk128set_key(key, roundKeys);
    return CRYPTO_SUCCESS;
}

int32_t zelk128_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = zelk::keyBlockOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk128encrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk128_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = zelk::keyBlockOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk128decrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk128_release(CryptoContext* ctx) {
    return zelk::releaseKeyBlockContext(ctx, kZelk128ContextBytes);
}

void initialize_zelk128(void) {
    zelk::fillBlockCipherDescriptor(zelk128, "zelk", CRYPTO_ID_ZELK128, kBlockLength, kKeyLength,
                                    {zelk128_setkey, zelk128_encrypt, zelk128_decrypt,
                                     zelk128_init, zelk128_release});
}

}  // extern "C"
