/*
 * Runs the compact Zelk2 behind descriptor callbacks, with a plain block of round-key words as the
 * context state instead of a cipher object. Init requests the block, setkey expands the key into
 * it, and encrypt and decrypt just read it. Release is given the same byte count as init.
 */
#include "Zelk2Compact.h"
#include "ZelkDescriptor.h"
#include "ZelkKeyBlock.h"
#include "ZelkPlugins.h"
#include "ZelkStaticAlgorithms.h"

#include <openssl/crypto.h>

#include <cstring>

CryptoAlgDescriptor zelk2;

namespace {

// Signed like the length argument, so a negative length simply compares unequal.
constexpr int32_t kKeyLength = 32;
constexpr uint32_t kBlockLength = 16;

}  // namespace

extern "C" {

int32_t zelk2_init(CryptoContext* ctx) {
    // 15 round keys of 4 words take 240 of the 256 bytes.
    return zelk::initKeyBlockContext(ctx, zelk::kZelk2CompactContextBytes);
}

int32_t zelk2_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    uint32_t* roundKeys = zelk::keyBlockOf(ctx);
    // The length must be checked before the copy below, which reads 32 bytes. A refused key leaves
    // the round keys unchanged.
    if (roundKeys == nullptr || key == nullptr || length != kKeyLength) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    unsigned char working[kKeyLength];
    std::memcpy(working, key, sizeof working);
    zelk::zelk2CompactSetKey(roundKeys, working);
    // A plain memset could be optimized away here, because the buffer is not read again.
    OPENSSL_cleanse(working, sizeof working);
    return CRYPTO_SUCCESS;
}

int32_t zelk2_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = zelk::keyBlockOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk::zelk2CompactEncrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk2_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = zelk::keyBlockOf(ctx);
    if (roundKeys == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    zelk::zelk2CompactDecrypt(roundKeys, in, out);
    return CRYPTO_SUCCESS;
}

int32_t zelk2_release(CryptoContext* ctx) {
    return zelk::releaseKeyBlockContext(ctx, zelk::kZelk2CompactContextBytes);
}

void initialize_zelk2(void) {
    zelk::fillBlockCipherDescriptor(zelk2, "zelk2", CRYPTO_ID_ZELK2, kBlockLength, kKeyLength,
                                    {zelk2_setkey, zelk2_encrypt, zelk2_decrypt, zelk2_init,
                                     zelk2_release});
}

}  // extern "C"
