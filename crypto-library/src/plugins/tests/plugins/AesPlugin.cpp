// Test plug-in: AES-128 as a block cipher. PLUGIN_NAME and PLUGIN_ID choose how it registers;
// PLUGIN_WITHOUT_ENTRY leaves create_instance out.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "CryptoLibrary.h"

#ifndef PLUGIN_NAME
// A build can define another name or id, which is how the same source can clash with an algorithm
// already registered.
#define PLUGIN_NAME "plugaes"
#endif
#ifndef PLUGIN_ID
#define PLUGIN_ID 0x7101u
#endif

namespace {

// AES decryption needs its own expanded key, so each context carries one for each direction.
struct Keys {
    AES_KEY encrypt;
    AES_KEY decrypt;
};

Keys* keysOf(CryptoContext* ctx) { return static_cast<Keys*>(ctx->private_data); }

// Marked maybe_unused, like the functions below, because nothing refers to them when
// PLUGIN_WITHOUT_ENTRY is defined.
[[maybe_unused]] int32_t init(CryptoContext* ctx) {
    ctx->private_data = std::calloc(1, sizeof(Keys));
    return ctx->private_data != nullptr ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

// Key material is wiped before the memory is freed, and the cleared pointer turns a second call
// into a no-op.
[[maybe_unused]] int32_t release(CryptoContext* ctx) {
    if (ctx->private_data != nullptr) {
        OPENSSL_cleanse(ctx->private_data, sizeof(Keys));
        std::free(ctx->private_data);
        ctx->private_data = nullptr;
    }
    return CRYPTO_SUCCESS;
}

// Prepares both directions at once, so the key can be set before the direction is known. Only
// 16-byte keys pass.
[[maybe_unused]] int32_t setKey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    Keys* keys = keysOf(ctx);
    if (keys == nullptr || length != 16 || AES_set_encrypt_key(key, 128, &keys->encrypt) != 0 ||
        AES_set_decrypt_key(key, 128, &keys->decrypt) != 0) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    return CRYPTO_SUCCESS;
}

// Relies on init and setKey having succeeded, as the pointer is not checked here.
[[maybe_unused]] int32_t encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    AES_encrypt(in, out, &keysOf(ctx)->encrypt);
    return CRYPTO_SUCCESS;
}

[[maybe_unused]] int32_t decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    AES_decrypt(in, out, &keysOf(ctx)->decrypt);
    return CRYPTO_SUCCESS;
}

CryptoAlgDescriptor descriptor;

}  // namespace

#ifndef PLUGIN_WITHOUT_ENTRY
// Fills the descriptor afresh on every call, as plug-ins commonly do.
extern "C" __attribute__((visibility("default"))) CryptoAlgDescriptor* create_instance(void) {
    // Also clears the next and prev links and use_count, since every call reuses the same object.
    std::memset(&descriptor, 0, sizeof(descriptor));
    descriptor.kind = CRYPTO_KIND_BLOCK_CIPHER;
    // Copying one byte less than the field holds keeps the final zero from the memset.
    std::strncpy(descriptor.name, PLUGIN_NAME, sizeof(descriptor.name) - 1);
    descriptor.id = PLUGIN_ID;
    descriptor.block_length = 16;
    descriptor.key_length = 16;
    descriptor.output_length = 16;
    descriptor.slot1.set_key = setKey;
    descriptor.slot2.encrypt = encrypt;
    descriptor.slot3.decrypt = decrypt;
    descriptor.slot4.init = init;
    descriptor.slot5.release = release;
    return &descriptor;
}
#else
// Gives the library an exported symbol, but not the one looked up.
extern "C" __attribute__((visibility("default"))) CryptoAlgDescriptor* other_entry(void) {
    return &descriptor;
}
#endif
