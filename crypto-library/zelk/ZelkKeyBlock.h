// Key-schedule blocks taken from the C allocator: zero-filled at allocation, wiped when freed.
#ifndef ZELK_KEY_BLOCK_H
#define ZELK_KEY_BLOCK_H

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

}  // namespace zelk

#endif  // ZELK_KEY_BLOCK_H
