// Zelk2 nibble layer, bit-sliced: bit i of x0..x3 forms one 4-bit value (x0's bit most
// significant) that goes through N; all bit positions of the words are done at once.
#ifndef ZELK2_NIBBLE_H
#define ZELK2_NIBBLE_H

#include <cstdint>

namespace zelk {

// N as Boolean formulas (algebraic normal form of the PRESENT S-box), for 32-bit words or
// vectors of them.
template <typename W>
inline void nibbleLayer(W& x0, W& x1, W& x2, W& x3) {
    const W a = x0, b = x1, c = x2, d = x3;
    const W cd = c & d, bc = b & c, bcd = b & cd, acd = a & cd, abd = a & b & d;
    const W ac = a & c;
    x0 = ~(d ^ c ^ bc ^ bcd ^ a ^ acd ^ abd);
    x1 = ~(cd ^ b ^ a ^ (a & d) ^ ac ^ acd ^ abd);
    x2 = c ^ bcd ^ a ^ ac ^ acd ^ (a & b) ^ abd;
    x3 = d ^ b ^ bc ^ a;
}

template <typename W>
inline void invNibbleLayer(W& x0, W& x1, W& x2, W& x3) {
    const W a = x0, b = x1, c = x2, d = x3;
    const W cd = c & d, bc = b & c, bd = b & d, bcd = b & cd, acd = a & cd;
    const W abd = a & bd, ac = a & c;
    x0 = d ^ c ^ cd ^ b ^ bcd ^ a ^ abd;
    x1 = ~(cd ^ bd ^ bc ^ bcd ^ a ^ (a & d) ^ ac ^ acd ^ abd);
    x2 = d ^ c ^ bd ^ bcd ^ a ^ ac ^ acd ^ (a & b) ^ abd;
    x3 = ~(d ^ b ^ ac);
}

}  // namespace zelk

#endif  // ZELK2_NIBBLE_H
