#include "Aes128.h"

#include <cstring>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace Brix2 {

struct Aes128::Contexts
{
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
};

namespace {

EVP_CIPHER_CTX* makeContext(const Block& key, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("AES-128 is not available");
    }
    return ctx;
}

Block run(EVP_CIPHER_CTX* ctx, const Block& in)
{
    Block out{};
    int length = 0;
    if (EVP_CipherUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size())) != 1 || length != 16)
        throw std::runtime_error("AES-128 block operation failed");
    return out;
}

} // namespace

Aes128::Aes128(const Block& key) : mContexts(new Contexts)
{
    try {
        mContexts->encrypt = makeContext(key, true);
        mContexts->decrypt = makeContext(key, false);
    } catch (...) {
        EVP_CIPHER_CTX_free(mContexts->encrypt);
        delete mContexts;
        throw;
    }
}

Aes128::~Aes128()
{
    // Freeing a context cleanses its key schedule.
    EVP_CIPHER_CTX_free(mContexts->encrypt);
    EVP_CIPHER_CTX_free(mContexts->decrypt);
    delete mContexts;
}

Block Aes128::encrypt(const Block& in) const
{
    return run(mContexts->encrypt, in);
}

Block Aes128::decrypt(const Block& in) const
{
    return run(mContexts->decrypt, in);
}

void wipe(Block& block)
{
    OPENSSL_cleanse(block.data(), block.size());
}

Block toBlock(const unsigned char* bytes)
{
    Block block{};
    std::memcpy(block.data(), bytes, block.size());
    return block;
}

} // namespace Brix2
