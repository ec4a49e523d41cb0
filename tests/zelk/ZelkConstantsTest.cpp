// The cipher constants against their published sources and the tables against their derivation.
#include "Zelk2Nibble.h"
#include "Zelk2Tables.h"
#include "ZelkConstants.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using zelk::InvS_boxTable;
using zelk::S_boxTable;

// FIPS-197 5.1.1: multiplicative inverse in GF(2^8), then the affine transformation.
uint8_t derivedAesSBox(uint8_t x) {
    // Zero has no inverse and keeps 0, so the loop is skipped for it and the result is the
    // constant 0x63. For other inputs exactly one b matches, which is why the loop needs no break.
    uint8_t inverse = 0;
    for (int b = 1; b < 256 && x != 0; ++b) {
        if (zelk::gfMultiply(x, static_cast<uint8_t>(b)) == 1) {
            inverse = static_cast<uint8_t>(b);
        }
    }
    uint8_t s = 0;
    for (int i = 0; i < 8; ++i) {
        // Bit i is the XOR of five bits of the inverse and one of 0x63. For x = 1 the inverse is
        // 1, which sets bits 0 to 4, or 0x1f, and 0x1f ^ 0x63 = 0x7c, the published entry for 1.
        const int bit = ((inverse >> i) ^ (inverse >> ((i + 4) % 8)) ^ (inverse >> ((i + 5) % 8)) ^
                         (inverse >> ((i + 6) % 8)) ^ (inverse >> ((i + 7) % 8)) ^ (0x63 >> i)) & 1;
        s |= static_cast<uint8_t>(bit << i);
    }
    return s;
}

TEST(ZelkConstants, ByteSubstitutionIsTheAesSBox) {
    // Entries of FIPS-197 Figure 7, including the section 5.1.1 example {53} -> {ed}.
    const std::pair<int, int> published[] = {
        {0x00, 0x63}, {0x01, 0x7c}, {0x10, 0xca}, {0x53, 0xed}, {0x8f, 0x73}, {0xc9, 0xdd},
        {0xff, 0x16}};
    // The derivation uses the library's own gfMultiply, so these literal entries are the check
    // that does not depend on it.
    for (const auto& [x, s] : published) {
        EXPECT_EQ(S_boxTable[x], s) << "S[" << x << "]";
    }
    for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(S_boxTable[x], derivedAesSBox(static_cast<uint8_t>(x))) << "S[" << x << "]";
        // Holding for all 256 inputs, this also proves that the box is a permutation.
        ASSERT_EQ(InvS_boxTable[S_boxTable[x]], x);
    }
}

TEST(ZelkConstants, ColumnMixIsMixColumnsAndInvertible) {
    // Published MixColumns test columns (top byte = first byte of the column).
    const std::pair<uint32_t, uint32_t> columns[] = {
        {0xdb135345u, 0x8e4da1bcu}, {0xf20a225cu, 0x9fdc589du}, {0x01010101u, 0x01010101u},
        {0xc6c6c6c6u, 0xc6c6c6c6u}, {0xd4d4d4d5u, 0xd5d5d7d6u}, {0x2d26314cu, 0x4d7ebdf8u}};
    for (const auto& [in, out] : columns) {
        // Each pair is used in both directions, so the inverse is tied to published values too and
        // not just to zelk2Mix.
        EXPECT_EQ(zelk::zelk2Mix(in), out) << std::hex << in;
        EXPECT_EQ(zelk::zelk2InvMix(out), in) << std::hex << out;
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t a = rng(), b = rng();
        ASSERT_EQ(zelk::zelk2InvMix(zelk::zelk2Mix(a)), a);
        // Linearity over XOR is what allows the word tables to treat the four bytes separately and
        // XOR the partial results.
        ASSERT_EQ(zelk::zelk2Mix(a ^ b), zelk::zelk2Mix(a) ^ zelk::zelk2Mix(b));
    }
}

TEST(ZelkConstants, ScheduleConstantIsPiFraction) {
    // 0x243f6a88... / 2^32 = pi - 3; check the first word against the double value of pi.
    const double pi = 3.14159265358979323846;
    // Multiplying by 2^32 moves the first 32 fraction bits above the point and the cast drops the
    // rest. A double has enough bits left after subtracting 3 for this word, but not for the later
    // ones, so word 3 is compared with a literal.
    EXPECT_EQ(zelk::SVZelk2Fast[0], static_cast<uint32_t>((pi - 3.0) * 4294967296.0));
    EXPECT_EQ(zelk::SVZelk2Fast[3], 0x03707344u);
}

// Applies a 4-bit table to bit position i of four words, one position at a time.
void nibblesByTable(const std::array<uint8_t, 16>& table, uint32_t x[4]) {
    // Results are collected apart from x, because the input words are still needed for the
    // remaining bit positions.
    uint32_t y[4] = {0, 0, 0, 0};
    for (int i = 0; i < 32; ++i) {
        unsigned v = 0;
        for (int j = 0; j < 4; ++j) {
            // x[0] supplies the top bit of the nibble and x[3] the lowest. If only x[1] has the
            // bit set, v is 4, the table gives 9, and the bit is set in y[0] and y[3].
            v = (v << 1) | ((x[j] >> i) & 1u);
        }
        v = table[v];
        for (int j = 0; j < 4; ++j) {
            y[j] |= ((v >> (3 - j)) & 1u) << i;
        }
    }
    for (int j = 0; j < 4; ++j) {
        x[j] = y[j];
    }
}

TEST(ZelkConstants, BitSlicedNibbleLayersMatchTheTable) {
    // PRESENT S-box, CHES 2007 Table 1.
    const uint8_t present[16] = {0xc, 5, 6, 0xb, 9, 0, 0xa, 0xd, 3, 0xe, 0xf, 8, 4, 7, 1, 2};
    for (int v = 0; v < 16; ++v) {
        // Compares the table itself with the published one first, since the bit-sliced code below
        // is judged by that table.
        ASSERT_EQ(zelk::NibbleTable[v], present[v]);
        ASSERT_EQ(zelk::InvNibbleTable[present[v]], v);
    }
    // Every value at every bit position, then random words.
    std::vector<std::array<uint32_t, 4>> inputs;
    for (int v = 0; v < 16; ++v) {
        for (int i = 0; i < 32; ++i) {
            std::array<uint32_t, 4> x{};
            for (int j = 0; j < 4; ++j) {
                // Uses the same bit order as nibblesByTable. The other 31 positions hold nibble 0,
                // so a result that spills into a neighbouring position shows up.
                x[j] = static_cast<uint32_t>((v >> (3 - j)) & 1) << i;
            }
            inputs.push_back(x);
        }
    }
    std::mt19937 rng(11);
    for (int n = 0; n < 200; ++n) {
        inputs.push_back({static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                          static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())});
    }
    for (const auto& input : inputs) {
        uint32_t sliced[4] = {input[0], input[1], input[2], input[3]};
        uint32_t table[4] = {input[0], input[1], input[2], input[3]};
        // Changes the four words in place, so the inverse layer below starts from this result and
        // has to bring back the input.
        zelk::nibbleLayer(sliced[0], sliced[1], sliced[2], sliced[3]);
        nibblesByTable(zelk::NibbleTable, table);
        ASSERT_EQ(std::vector<uint32_t>(sliced, sliced + 4), std::vector<uint32_t>(table, table + 4));
        zelk::invNibbleLayer(sliced[0], sliced[1], sliced[2], sliced[3]);
        ASSERT_EQ(std::vector<uint32_t>(sliced, sliced + 4),
                  std::vector<uint32_t>(input.begin(), input.end()));
    }
}

uint32_t substitute(uint32_t w, const std::array<uint8_t, 256>& box) {
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Each byte is replaced where it stands; no byte changes position.
        out |= static_cast<uint32_t>(box[(w >> shift) & 0xff]) << shift;
    }
    return out;
}

TEST(ZelkConstants, WordTablesComposeTheLayers) {
    struct Case {
        const char* name;
        // The order in this array decides which byte indexes which table. The numbers in the TFk
        // and TFI names do not follow the byte order, so they cannot be sorted.
        const std::array<uint32_t, 256>* t[4];  // tables for bytes b3, b2, b1, b0
        // A plain function pointer, which the lambdas below can convert to because they capture
        // nothing.
        uint32_t (*expected)(uint32_t);
    };
    const Case cases[] = {
        {"T1..T4 = M(S(w))", {&zelk::T1, &zelk::T2, &zelk::T3, &zelk::T4},
         [](uint32_t w) { return zelk::zelk2Mix(substitute(w, S_boxTable)); }},
        {"TFk = M^-1(w)", {&zelk::TFk12, &zelk::TFk13, &zelk::TFk11, &zelk::TFk14},
         [](uint32_t w) { return zelk::zelk2InvMix(w); }},
        {"TFI = M^-1(InvS(w))", {&zelk::TFI12, &zelk::TFI13, &zelk::TFI11, &zelk::TFI14},
         [](uint32_t w) { return zelk::zelk2InvMix(substitute(w, InvS_boxTable)); }},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        for (int n = 0; n < 2000; ++n) {
            // The first 256 words repeat one byte, such as 0x53535353, so every entry of the four
            // tables is used. Two swapped tables would cancel out in such words; the random words
            // with differing bytes catch that.
            const uint32_t w = n < 256 ? static_cast<uint32_t>(n) * 0x01010101u : rng();
            const uint32_t looked = (*c.t[0])[w >> 24] ^ (*c.t[1])[(w >> 16) & 0xff] ^
                                    (*c.t[2])[(w >> 8) & 0xff] ^ (*c.t[3])[w & 0xff];
            ASSERT_EQ(looked, c.expected(w)) << c.name << " w=" << std::hex << w;
        }
    }
}

// The documented generator: Fisher-Yates over 0..255 fed by SHA-256 of the label and a counter.
std::array<uint8_t, 256> generatedSubstitution(int i) {
    const std::string label = "Zelk128 substitution " + std::to_string(i);
    std::vector<uint8_t> stream;
    std::size_t position = 0;
    uint32_t counter = 0;
    // Captures by reference, so the position and counter carry on from one call to the next.
    auto nextByte = [&]() {
        // Refills when the stream is used up. Each refill hashes the label followed by the counter
        // as four big-endian bytes and adds 32 bytes.
        if (position == stream.size()) {
            std::vector<uint8_t> input(label.begin(), label.end());
            for (int shift = 24; shift >= 0; shift -= 8) {
                input.push_back(static_cast<uint8_t>(counter >> shift));
            }
            uint8_t digest[SHA256_DIGEST_LENGTH];
            SHA256(input.data(), input.size(), digest);
            stream.insert(stream.end(), digest, digest + sizeof digest);
            ++counter;
        }
        return stream[position++];
    };
    std::array<uint8_t, 256> p{};
    for (int v = 0; v < 256; ++v) {
        p[v] = static_cast<uint8_t>(v);
    }
    for (int j = 255; j >= 1; --j) {
        const int n = j + 1;
        // Largest multiple of n that fits in 256. For n = 200 it is 200, so bytes 200 to 255 are
        // drawn again; for n = 256 nothing is rejected. Without this, low remainders would come up
        // more often.
        const int limit = 256 - 256 % n;
        int r = nextByte();
        while (r >= limit) {
            r = nextByte();
        }
        std::swap(p[j], p[r % n]);
    }
    return p;
}

TEST(ZelkConstants, Zelk128SubstitutionsFollowTheirGenerator) {
    std::set<std::vector<uint8_t>> distinct;
    for (int i = 0; i < 10; ++i) {
        const auto generated = generatedSubstitution(i);
        for (int x = 0; x < 256; ++x) {
            // The ten substitutions lie end to end, so number i starts at 256 * i. The inverse
            // table uses the same offsets.
            ASSERT_EQ(zelk::SBox[256 * i + x], generated[x]) << "substitution " << i << " at " << x;
            ASSERT_EQ(zelk::InvSBox[256 * i + zelk::SBox[256 * i + x]], x);
        }
        distinct.insert(std::vector<uint8_t>(generated.begin(), generated.end()));
    }
    // A set drops duplicates, so a size of 10 means that no two substitutions are equal.
    EXPECT_EQ(distinct.size(), 10u);
}

}  // namespace
