/*
 * Computes Zelk2 one block at a time, with the state held as four row words instead of columns, so
 * that one 32-bit operation works on all four columns. The key is expanded into 15 groups of four
 * words. Encryption uses them from first to last and decryption from last to first, with each
 * layer replaced by its inverse. The functions keep no state between calls; callers hold the round
 * keys.
 */
#include "Zelk2Compact.h"

#include "Zelk2Nibble.h"
#include "ZelkConstants.h"

#include <openssl/crypto.h>

#include <array>

namespace zelk {
namespace {

// Byte j of r[i], counted from the lowest, belongs to column j.
struct Rows {
    uint32_t r[4];
};

constexpr uint32_t rotl(uint32_t v, int n) { return n == 0 ? v : (v << n) | (v >> (32 - n)); }
constexpr uint32_t rotr(uint32_t v, int n) { return n == 0 ? v : (v >> n) | (v << (32 - n)); }

Rows loadRows(const uint8_t* bytes) {
    Rows x{};
    for (int i = 0; i < 4; ++i) {
        // Row i collects bytes i, i + 4, i + 8 and i + 12; row 1, for example, is built from bytes
        // 1, 5, 9 and 13.
        x.r[i] = static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 4]) << 8) |
                 (static_cast<uint32_t>(bytes[i + 8]) << 16) |
                 (static_cast<uint32_t>(bytes[i + 12]) << 24);
    }
    return x;
}

void storeRows(const Rows& x, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(x.r[i]);
        bytes[i + 4] = static_cast<uint8_t>(x.r[i] >> 8);
        bytes[i + 8] = static_cast<uint8_t>(x.r[i] >> 16);
        bytes[i + 12] = static_cast<uint8_t>(x.r[i] >> 24);
    }
}

// The schedule constant C in row form.
constexpr Rows scheduleConstantRows() {
    Rows c{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Word j of the constant is a column with its top byte in row 0, so the result equals
            // loadRows on the words written out big-endian.
            c.r[i] |= ((SVZelk2Fast[j] >> (24 - 8 * i)) & 0xffu) << (8 * j);
        }
    }
    return c;
}
constexpr Rows kScheduleConstant = scheduleConstantRows();

void addKey(Rows& x, const uint32_t* k) {
    for (int i = 0; i < 4; ++i) {
        x.r[i] ^= k[i];
    }
}

void substitute(Rows& x, const std::array<uint8_t, 256>& box) {
    for (uint32_t& row : x.r) {
        row = static_cast<uint32_t>(box[row & 0xffu]) |
              (static_cast<uint32_t>(box[(row >> 8) & 0xffu]) << 8) |
              (static_cast<uint32_t>(box[(row >> 16) & 0xffu]) << 16) |
              (static_cast<uint32_t>(box[row >> 24]) << 24);
    }
}

// Every byte multiplied by x in GF(2^8).
constexpr uint32_t doubleBytes(uint32_t v) {
    // The 0x7f mask keeps a byte's top bit from spilling into its neighbour; that bit instead adds
    // 0x1b to its own byte. For example, 0x80000057 becomes 0x1b0000ae.
    return ((v & 0x7f7f7f7fu) << 1) ^ (((v >> 7) & 0x01010101u) * 0x1bu);
}

// Column mix of all four columns: row r0 holds every column's top byte.
void mix(Rows& x) {
    const uint32_t a0 = x.r[0], a1 = x.r[1], a2 = x.r[2], a3 = x.r[3];
    const uint32_t all = a0 ^ a1 ^ a2 ^ a3;
    // a0 ^ all is a1 ^ a2 ^ a3, so with the doubled part this is 2*a0 ^ 3*a1 ^ a2 ^ a3. The other
    // rows follow in rotation.
    x.r[0] = a0 ^ all ^ doubleBytes(a0 ^ a1);
    x.r[1] = a1 ^ all ^ doubleBytes(a1 ^ a2);
    x.r[2] = a2 ^ all ^ doubleBytes(a2 ^ a3);
    x.r[3] = a3 ^ all ^ doubleBytes(a3 ^ a0);
}

// Inverse column mix: rows (5 0 4 0) circulant, then the forward mix.
void invMix(Rows& x) {
    const uint32_t u = doubleBytes(doubleBytes(x.r[0] ^ x.r[2]));
    const uint32_t v = doubleBytes(doubleBytes(x.r[1] ^ x.r[3]));
    x.r[0] ^= u;
    x.r[2] ^= u;
    x.r[1] ^= v;
    x.r[3] ^= v;
    mix(x);
}

void shiftRows(Rows& x) {
    for (int i = 1; i < 4; ++i) {
        // Rotating left by 8 * i moves the byte of column j to column (j + i) mod 4; row 0 stays
        // in place.
        x.r[i] = rotl(x.r[i], 8 * i);
    }
}

void invShiftRows(Rows& x) {
    for (int i = 1; i < 4; ++i) {
        x.r[i] = rotr(x.r[i], 8 * i);
    }
}

// The four bits N combines sit in one row word, one in each byte (the byte of w0 lowest).
template <void (*Layer)(uint32_t&, uint32_t&, uint32_t&, uint32_t&)>
void nibbles(Rows& x) {
    for (uint32_t& row : x.r) {
        uint32_t a = row, b = row >> 8, c = row >> 16, d = row >> 24;
        Layer(a, b, c, d);
        // a, b and c still carry the higher bytes of the row, so each result is cut to its low
        // byte before the row is put together again.
        row = (a & 0xffu) | ((b & 0xffu) << 8) | ((c & 0xffu) << 16) | ((d & 0xffu) << 24);
    }
}

// The mix comes before the row shift, and invFullRound undoes the three steps in exactly the
// reverse order.
void fullRound(Rows& x) {
    substitute(x, S_boxTable);
    mix(x);
    shiftRows(x);
}

void invFullRound(Rows& x) {
    invShiftRows(x);
    invMix(x);
    substitute(x, InvS_boxTable);
}

}  // namespace

void zelk2CompactSetKey(uint32_t* roundKeys, const uint8_t* key) {
    const Rows lo = loadRows(key);
    const Rows hi = loadRows(key + 16);
    const Rows* groups[3] = {&kScheduleConstant, &lo, &hi};

    Rows c[13];
    for (int i = 0; i < 4; ++i) {
        c[0].r[i] = lo.r[i] ^ hi.r[i];
    }
    // Each state is the previous one XORed with a group and put through a full round. The groups
    // repeat in threes: n = 1 takes the constant, n = 2 the first key half, n = 3 the second, n =
    // 4 the constant again.
    for (int n = 1; n <= 12; ++n) {
        c[n] = c[n - 1];
        addKey(c[n], groups[(n - 1) % 3]->r);
        fullRound(c[n]);
    }
    // rk0..rk3 = c0..c3, rk4 = their XOR, rk5..rk8 = c4..c7, rk9 = their XOR, rk10..rk14 = c8..c12.
    int next = 0;
    for (int n = 0; n <= 12; ++n) {
        for (int i = 0; i < 4; ++i) {
            roundKeys[4 * next + i] = c[n].r[i];
        }
        ++next;
        // The 13 states and these two XOR groups make 15 groups, 60 words in all. After n = 3 the
        // extra group lands at rk4, so c4 continues at rk5.
        if (n == 3 || n == 7) {
            for (int i = 0; i < 4; ++i) {
                roundKeys[4 * next + i] = c[n - 3].r[i] ^ c[n - 2].r[i] ^ c[n - 1].r[i] ^ c[n].r[i];
            }
            ++next;
        }
    }
    OPENSSL_cleanse(c, sizeof c);
}

void zelk2CompactEncrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out) {
    Rows x = loadRows(in);
    addKey(x, roundKeys);
    for (int round = 1; round <= 13; ++round) {
        // Rounds 5 and 10 use the nibble layer in place of a full round. Decryption counts the
        // same numbers downwards, so the test must be identical there.
        if (round == 5 || round == 10) {
            nibbles<nibbleLayer<uint32_t>>(x);
        } else {
            fullRound(x);
        }
        addKey(x, roundKeys + 4 * round);
    }
    // The closing step has no mix or row shift, only the substitution and group 14, which starts
    // at word 56.
    substitute(x, S_boxTable);
    addKey(x, roundKeys + 56);
    storeRows(x, out);
}

void zelk2CompactDecrypt(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out) {
    Rows x = loadRows(in);
    addKey(x, roundKeys + 56);
    substitute(x, InvS_boxTable);
    for (int round = 13; round >= 1; --round) {
        // Encryption added this key after the layer, so it has to come off before the layer is
        // inverted.
        addKey(x, roundKeys + 4 * round);
        if (round == 5 || round == 10) {
            nibbles<invNibbleLayer<uint32_t>>(x);
        } else {
            invFullRound(x);
        }
    }
    addKey(x, roundKeys);
    storeRows(x, out);
}

}  // namespace zelk
