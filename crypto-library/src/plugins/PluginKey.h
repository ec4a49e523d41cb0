// The 16-byte key of plug-in authentication codes.
#ifndef CRYPTO_PLUGIN_KEY_H
#define CRYPTO_PLUGIN_KEY_H

#include "CryptoLibrary.h"

namespace crlib {

// Built-in key, used while CRYPTO_PLUGIN_KEY_FILE is absent: an arbitrary fixed value.
extern const unsigned char kDefaultPluginKey[CRYPTO_PLUGIN_KEY_SIZE];

// The key from CRYPTO_PLUGIN_KEY_FILE, or the built-in one when that file does not exist.
// False when the file exists but is not a regular file owned by root without group or other
// access, or does not hold exactly 32 hexadecimal digits (trailing white space allowed).
bool readPluginKey(unsigned char key[CRYPTO_PLUGIN_KEY_SIZE]);

}  // namespace crlib

#endif
