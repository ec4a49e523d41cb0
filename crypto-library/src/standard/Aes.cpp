// AES on OpenSSL's EVP ciphers (AES-NI where the processor has it). Each key is
// expanded once per direction and chaining, on first use, and reused for every block.
#include "standard/Aes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kBlock = 16;

// Indexes the engine and ready arrays; EngineCount is their size, so it must stay last.
enum Engine { EcbEncrypt, EcbDecrypt, CbcEncrypt, CbcDecrypt, EngineCount };

// Per-context state, held in ctx->private_data from aes_init to aes_release. It stays trivially
// destructible, as aes_release frees it without running a destructor.
struct AesPrivate {
    int rounds = 0;  // 0 until a key is set
    int key_length = 0;
    unsigned char key[32] = {};
    EVP_CIPHER_CTX* engine[EngineCount] = {};
    // True once the matching engine holds the current key. A new key clears the flag but keeps the
    // allocated context for reuse.
    bool ready[EngineCount] = {};
};

const EVP_CIPHER* cipherFor(int key_length, bool cbc) {
    switch (key_length) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    default: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
}

// Gate for all block and buffer operations: yields nullptr for a null context, one without private
// data, or one with no key set yet.
AesPrivate* keyed(CryptoContext* ctx) {
    auto* p = static_cast<AesPrivate*>(ctx != nullptr ? ctx->private_data : nullptr);
    return p != nullptr && p->rounds != 0 ? p : nullptr;
}

// Returns the cipher context for one direction and chaining, allocating it and expanding the key
// only when needed. After a failure ready stays false, so the next call tries again.
EVP_CIPHER_CTX* engineFor(AesPrivate* p, Engine which) {
    if (!p->ready[which]) {
        if (p->engine[which] == nullptr) {
            p->engine[which] = EVP_CIPHER_CTX_new();
            if (p->engine[which] == nullptr) {
                return nullptr;
            }
        }
        const bool cbc = which == CbcEncrypt || which == CbcDecrypt;
        const int enc = (which == EcbEncrypt || which == CbcEncrypt) ? 1 : 0;
        // Placeholder only: aesCbc loads ctx->iv before each run, so this value never reaches
        // data.
        static const unsigned char zero_iv[kBlock] = {};
        if (EVP_CipherInit_ex(p->engine[which], cipherFor(p->key_length, cbc), nullptr, p->key,
                              cbc ? zero_iv : nullptr, enc) != 1) {
            return nullptr;
        }
        // With padding on, a decrypting update holds back the last block, and run would reject the
        // short count.
        EVP_CIPHER_CTX_set_padding(p->engine[which], 0);
        p->ready[which] = true;
    }
    return p->engine[which];
}

// Works in place when in equals out. Length must be a multiple of 16, or the written count falls
// short and the call fails. Lengths up to 2147483631 go through in one call; longer ones are cut
// into chunks of 2147483632 bytes, the largest multiple of 16 an int holds.
bool run(EVP_CIPHER_CTX* engine, const unsigned char* in, unsigned char* out, size_t length) {
    while (length > 0) {
        // EVP takes int lengths; keep chunks whole blocks.
        const size_t chunk = length > size_t(INT_MAX - kBlock) ? size_t(INT_MAX / kBlock) * kBlock
                                                               : length;
        int written = 0;
        if (EVP_CipherUpdate(engine, out, &written, in, static_cast<int>(chunk)) != 1 ||
            written != static_cast<int>(chunk)) {
            return false;
        }
        in += chunk;
        out += chunk;
        length -= chunk;
    }
    return true;
}

int32_t block(CryptoContext* ctx, const unsigned char* in, unsigned char* out, Engine which) {
    AesPrivate* p = keyed(ctx);
    if (p == nullptr || in == nullptr || out == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    EVP_CIPHER_CTX* engine = engineFor(p, which);
    return engine != nullptr && run(engine, in, out, kBlock) ? CRYPTO_SUCCESS
                                                             : CRYPTO_ALG_FUNCTION_ERROR;
}

}  // namespace

extern "C" {

int32_t aes_init(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    void* memory = std::malloc(sizeof(AesPrivate));
    if (memory == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    // Placement new runs the member initialisers, so rounds is 0 and the engine pointers are null
    // before first use.
    ctx->private_data = new (memory) AesPrivate();
    return CRYPTO_SUCCESS;
}

int32_t aes_release(CryptoContext* ctx) {
    if (ctx == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    auto* p = static_cast<AesPrivate*>(ctx->private_data);
    if (p != nullptr) {
        // The engines must be freed before the wipe, which erases the pointers to them. Freeing an
        // unused null entry does nothing.
        for (EVP_CIPHER_CTX* engine : p->engine) {
            EVP_CIPHER_CTX_free(engine);
        }
        // Removes the raw key; unlike a plain memset before free, this call is not optimised away.
        OPENSSL_cleanse(p, sizeof(*p));
        std::free(p);
        ctx->private_data = nullptr;
    }
    return CRYPTO_SUCCESS;
}

int32_t aes_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    auto* p = static_cast<AesPrivate*>(ctx != nullptr ? ctx->private_data : nullptr);
    if (p == nullptr || key == nullptr || (length != 16 && length != 24 && length != 32)) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    std::memcpy(p->key, key, static_cast<size_t>(length));
    p->key_length = length;
    const int nk = length / 4;
    // Gives 10, 12 or 14 rounds for 16, 24 or 32 bytes: a 24-byte key has nk 6, so 6 + 6 = 12.
    // Here the value serves as the "key is set" mark, while the cipher is chosen by key_length.
    p->rounds = (nk > 4 ? nk : 4) + 6;
    // Without this, engines already set up would go on using the previous key.
    for (int i = 0; i < EngineCount; ++i) {
        p->ready[i] = false;
    }
    return CRYPTO_SUCCESS;
}

int32_t aes_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    return block(ctx, in, out, EcbEncrypt);
}

int32_t aes_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    return block(ctx, in, out, EcbDecrypt);
}

}  // extern "C"

namespace crlib {

bool aesEcb(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt) {
    AesPrivate* p = keyed(ctx);
    if (p == nullptr) {
        return false;
    }
    EVP_CIPHER_CTX* engine = engineFor(p, encrypt ? EcbEncrypt : EcbDecrypt);
    return engine != nullptr && run(engine, data, data, length);
}

// Leaves the last ciphertext block in ctx->iv, so consecutive calls produce the same result as one
// call over the joined data.
bool aesCbc(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt) {
    AesPrivate* p = keyed(ctx);
    if (p == nullptr || ctx->iv == nullptr) {
        return false;
    }
    // Nothing to chain, and the address of the last block below would lie before the buffer.
    if (length == 0) {
        return true;
    }
    EVP_CIPHER_CTX* engine = engineFor(p, encrypt ? CbcEncrypt : CbcDecrypt);
    // Loads only the IV: null cipher and key keep the expanded key, and -1 keeps the direction.
    if (engine == nullptr || EVP_CipherInit_ex(engine, nullptr, nullptr, nullptr, ctx->iv, -1) != 1) {
        return false;
    }
    unsigned char last[kBlock];
    // Must be saved before run, since decrypting in place overwrites the ciphertext that the next
    // call needs as its IV.
    std::memcpy(last, data + length - kBlock, kBlock);  // last ciphertext block when decrypting
    if (!run(engine, data, data, length)) {
        return false;
    }
    std::memcpy(ctx->iv, encrypt ? data + length - kBlock : last, kBlock);
    return true;
}

}  // namespace crlib
