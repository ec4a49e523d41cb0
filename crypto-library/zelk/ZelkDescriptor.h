// Fills the registry descriptor of one of the Zelk block ciphers.
#ifndef ZELK_DESCRIPTOR_H
#define ZELK_DESCRIPTOR_H

#include "CryptoLibrary.h"

namespace zelk {

struct BlockCipherEntries {
    CryptoSetKeyFn setKey;
    CryptoBlockFn encrypt;
    CryptoBlockFn decrypt;
    CryptoContextFn init;
    CryptoContextFn release;
};

// Clears the descriptor, then sets every field: block cipher, output length = block length,
// use count 0, no library handle, no list links.
void fillBlockCipherDescriptor(CryptoAlgDescriptor& descriptor, const char* name, uint32_t id,
                               uint32_t blockLength, uint32_t keyLength,
                               const BlockCipherEntries& entries);

}  // namespace zelk

#endif  // ZELK_DESCRIPTOR_H
