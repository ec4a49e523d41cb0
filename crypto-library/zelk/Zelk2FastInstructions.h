// Zelk2 on the processor's AES round instructions. S is the AES S-box and M is MixColumns, so
// each full round is one AES round after a byte shuffle that turns AES's row shift into ours.
#ifndef ZELK2_FAST_INSTRUCTIONS_H
#define ZELK2_FAST_INSTRUCTIONS_H

#include <cstdint>

namespace zelk {

// True when the processor has the AES and SSSE3 instructions.
bool zelk2HasAesInstructions();

// keys: 15 blocks of 16 bytes (big-endian images). Encryption takes rk0, rk5, rk10 and rk14
// as they are and P^-1 of every other round key; decryption takes dk0..dk14.
void zelk2EncryptWithInstructions(const uint8_t (*keys)[16], const uint8_t* in, uint8_t* out);
void zelk2DecryptWithInstructions(const uint8_t (*keys)[16], const uint8_t* in, uint8_t* out);

}  // namespace zelk

#endif  // ZELK2_FAST_INSTRUCTIONS_H
