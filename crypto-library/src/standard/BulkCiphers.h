// Whole-buffer ECB/CBC paths of the standard block ciphers, found by their entry points.
#ifndef CRYPTO_BULK_CIPHERS_H
#define CRYPTO_BULK_CIPHERS_H

#include <cstddef>

#include "CryptoLibrary.h"

namespace crlib {

using BulkFn = bool (*)(CryptoContext* ctx, unsigned char* data, size_t length, bool encrypt);

struct BulkCipher {
    CryptoBlockFn encrypt;  // the descriptor's slot 2 this path stands in for
    CryptoBlockFn decrypt;  // and its slot 3
    BulkFn ecb;             // may be null
    BulkFn cbc;             // may be null
};

// The bulk path of a descriptor whose entries are a standard cipher's, else nullptr.
const BulkCipher* findBulkCipher(const CryptoAlgDescriptor* descriptor);

}  // namespace crlib

#endif
