/*
 * Adapts CZelk2Fast to the C callbacks of an algorithm descriptor. Init puts a heap-allocated
 * cipher object in the context's private_data, setkey, encrypt and decrypt fetch it from there,
 * and release deletes it. Init has to come first: without an object those three return
 * CRYPTO_ALG_FUNCTION_ERROR.
 */
#include "Zelk2Fast.h"
#include "ZelkDescriptor.h"
#include "ZelkPlugins.h"
#include "ZelkStaticAlgorithms.h"

#include <new>

CryptoAlgDescriptor zelk2fast;

namespace {

CZelk2Fast* cipherOf(CryptoContext* ctx) {
    return ctx == nullptr ? nullptr : static_cast<CZelk2Fast*>(ctx->private_data);
}

}  // namespace

extern "C" {

int32_t Zelk2Fast_init(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    // The nothrow form turns a failed allocation into a null pointer, so no bad_alloc crosses the
    // C interface.
    ctx->private_data = new (std::nothrow) CZelk2Fast();
    return ctx->private_data != nullptr ? CRYPTO_SUCCESS : CRYPTO_NO_MEMORY;
}

int32_t Zelk2Fast_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    CZelk2Fast* cipher = cipherOf(ctx);
    // A negative length is refused before the cast would wrap it, -1 becoming 4294967295. SetKey
    // itself refuses a null key or a length other than 32 and keeps the earlier round keys.
    if (cipher == nullptr || length < 0 || !cipher->SetKey(key, static_cast<unsigned>(length))) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    return CRYPTO_SUCCESS;
}

int32_t Zelk2Fast_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const CZelk2Fast* cipher = cipherOf(ctx);
    if (cipher == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    cipher->EncBlock(in, out);
    return CRYPTO_SUCCESS;
}

int32_t Zelk2Fast_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    const CZelk2Fast* cipher = cipherOf(ctx);
    if (cipher == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    cipher->DecBlock(in, out);
    return CRYPTO_SUCCESS;
}

int32_t Zelk2Fast_release(CryptoContext* ctx) {
    if (ctx != nullptr) {
        // Deleting null does nothing, and the destructor wipes the key arrays. Clearing the
        // pointer afterwards keeps a repeated release from deleting twice.
        delete cipherOf(ctx);
        ctx->private_data = nullptr;
    }
    return CRYPTO_SUCCESS;
}

void initialize_Zelk2Fast(void) {
    zelk::fillBlockCipherDescriptor(zelk2fast, "zelk2fast", CRYPTO_ID_ZELK2FAST,
                                    CZelk2Fast::kBlockLength, CZelk2Fast::kKeyLength,
                                    {Zelk2Fast_setkey, Zelk2Fast_encrypt, Zelk2Fast_decrypt,
                                     Zelk2Fast_init, Zelk2Fast_release});
}

}  // extern "C"
