// What CryptoTransform and key setting do on digest handles.
#ifndef CRYPTO_DIGEST_TRANSFORMS_H
#define CRYPTO_DIGEST_TRANSFORMS_H

#include "CryptoLibrary.h"

namespace crlib {

int32_t digestHash(CryptoState* handle, const unsigned char* input, int32_t length, void** output,
                   int32_t* output_length);
int32_t digestHmac(CryptoState* handle, const unsigned char* input, int32_t length, void** output,
                   int32_t* output_length);

// Set command 5 on a digest handle: prepares the MAC key block; 1 or 19.
int32_t setDigestKey(CryptoState* handle, const unsigned char* key, int32_t length);

}  // namespace crlib

#endif
