// What CryptoTransform and mode selection do on block-cipher handles.
#ifndef CRYPTO_BLOCK_MODES_H
#define CRYPTO_BLOCK_MODES_H

#include "CryptoLibrary.h"

namespace crlib {

// True when the context's block length, IV count and segment length fit the descriptor.
bool blockContextUsable(const CryptoState* handle);

int32_t blockModeTransform(CryptoState* handle, const unsigned char* input, int32_t length,
                           void** output, int32_t* output_length);
int32_t blockCipherMac(CryptoState* handle, const unsigned char* input, int32_t length,
                       void** output, int32_t* output_length);
int32_t blockCipherHash(CryptoState* handle, const unsigned char* input, int32_t length,
                        void** output, int32_t* output_length);

// Set command 3; 1 or 19, the handle unchanged on failure.
int32_t selectBlockMode(CryptoState* handle, int32_t mode);

}  // namespace crlib

#endif
