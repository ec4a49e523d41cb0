#pragma once

#include "Aes128.h"

namespace Brix2 {

// The host-side keystream of user memory: byte j of 64-byte page p is XORed with the first byte
// of the page state (derive(k) with bytes 0 and 1 XORed with p) encrypted j + 1 times under k.
void applyUserKeystream(const Block& key, const Block& derivedKey, unsigned address, unsigned char* data,
                        unsigned length);

} // namespace Brix2
