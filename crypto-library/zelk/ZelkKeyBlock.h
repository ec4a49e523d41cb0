// Key-schedule blocks held in a transform context's private data, taken from the C allocator:
// zero-filled at allocation, wiped when freed.
#ifndef ZELK_KEY_BLOCK_H
#define ZELK_KEY_BLOCK_H

#include "CryptoLibrary.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdlib>

namespace zelk {

inline void* allocateKeyBlock(std::size_t size) { return std::calloc(1, size); }

inline void releaseKeyBlock(void* block, std::size_t size) {
    if (block != nullptr) {
        OPENSSL_cleanse(block, size);
        std::free(block);
    }
}

// Init entry: 1, 6 when the block cannot be allocated, 7 without a context.
inline int32_t initKeyBlockContext(CryptoContext* ctx, std::size_t size) {
    if (ctx == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    ctx->private_data = allocateKeyBlock(size);
    return ctx->private_data != nullptr ? CRYPTO_SUCCESS : CRYPTO_NO_MEMORY;
}

inline int32_t releaseKeyBlockContext(CryptoContext* ctx, std::size_t size) {
    if (ctx != nullptr) {
        releaseKeyBlock(ctx->private_data, size);
        ctx->private_data = nullptr;
    }
    return CRYPTO_SUCCESS;
}

inline uint32_t* keyBlockOf(CryptoContext* ctx) {
    return ctx == nullptr ? nullptr : static_cast<uint32_t*>(ctx->private_data);
}

}  // namespace zelk

#endif  // ZELK_KEY_BLOCK_H
