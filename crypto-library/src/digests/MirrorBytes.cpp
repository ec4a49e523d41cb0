/*
 * Reverses the four bytes of a 32-bit word: 0x01020304 becomes 0x04030201.
 */
#include "digests/MirrorBytes.h"

extern "C" {

uint32_t MirrorBytes(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

uint32_t MirrorBytes32(uint32_t value) { return MirrorBytes(value); }

}  // extern "C"
