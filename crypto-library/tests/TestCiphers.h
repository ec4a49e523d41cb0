// Block ciphers registered by tests to drive the generic mode code:
//   "aesgeneric": AES through wrapper entries, so no whole-buffer path applies;
//   "identity":   E and D copy the block, which makes keystreams visible;
// both count their encrypt calls.
#ifndef CRLIB_TEST_CIPHERS_H
#define CRLIB_TEST_CIPHERS_H

#include "CryptoLibrary.h"

namespace crlibtest {

extern int encrypt_calls;

// Registers both; call after CryptoPluginInit.
void registerTestCiphers();

}  // namespace crlibtest

#endif
