// Zelk2 nibble layer, bit-sliced: bit i of x0..x3 forms one 4-bit value (x0's bit most
// significant) that goes through N; all bit positions of the words are done at once.
#ifndef ZELK2_NIBBLE_H
#define ZELK2_NIBBLE_H

#include <cstdint>

namespace zelk {

// N as Boolean formulas (algebraic normal form of the PRESENT S-box).
inline void nibbleLayer(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3) {
    const uint32_t a = x0, b = x1, c = x2, d = x3;
    const uint32_t cd = c & d, bc = b & c, bcd = b & cd, acd = a & cd, abd = a & b & d;
    const uint32_t ac = a & c;
    x0 = ~(d ^ c ^ bc ^ bcd ^ a ^ acd ^ abd);
    x1 = ~(cd ^ b ^ a ^ (a & d) ^ ac ^ acd ^ abd);
    x2 = c ^ bcd ^ a ^ ac ^ acd ^ (a & b) ^ abd;
    x3 = d ^ b ^ bc ^ a;
}

inline void invNibbleLayer(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3) {
    const uint32_t a = x0, b = x1, c = x2, d = x3;
    const uint32_t cd = c & d, bc = b & c, bd = b & d, bcd = b & cd, acd = a & cd;
    const uint32_t abd = a & bd, ac = a & c;
    x0 = d ^ c ^ cd ^ b ^ bcd ^ a ^ abd;
    x1 = ~(cd ^ bd ^ bc ^ bcd ^ a ^ (a & d) ^ ac ^ acd ^ abd);
    x2 = d ^ c ^ bd ^ bcd ^ a ^ ac ^ acd ^ (a & b) ^ abd;
    x3 = ~(d ^ b ^ ac);
}

}  // namespace zelk

#endif  // ZELK2_NIBBLE_H
