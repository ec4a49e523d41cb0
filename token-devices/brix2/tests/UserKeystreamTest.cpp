#include <gtest/gtest.h>

#include <vector>

#include "Aes128.h"
#include "UserKeystream.h"

namespace {

// A range enciphered in one call equals the same bytes enciphered one at a time, whatever
// 16- and 64-byte boundaries it crosses.
TEST(UserKeystreamTest, RangeEqualsBytewise)
{
    Brix2::Block key{}, derived{};
    for (int i = 0; i < 16; ++i) {
        key[static_cast<std::size_t>(i)] = static_cast<unsigned char>(0xA0 + i);
        derived[static_cast<std::size_t>(i)] = static_cast<unsigned char>(3 * i + 1);
    }
    struct Range
    {
        unsigned address, length;
    };
    for (const Range r : {Range{0, 1}, Range{10, 20}, Range{60, 8}, Range{63, 130}, Range{64 * 256 - 3, 9}}) {
        std::vector<unsigned char> whole(r.length, 0x5A), single(r.length, 0x5A);
        Brix2::applyUserKeystream(key, derived, r.address, whole.data(), r.length);
        for (unsigned i = 0; i < r.length; ++i)
            Brix2::applyUserKeystream(key, derived, r.address + i, &single[i], 1);
        EXPECT_EQ(single, whole) << r.address << "+" << r.length;
        Brix2::applyUserKeystream(key, derived, r.address, whole.data(), r.length);
        EXPECT_EQ(std::vector<unsigned char>(r.length, 0x5A), whole);
    }
}

// Byte j of page p: the first byte of the page state encrypted j + 1 times.
TEST(UserKeystreamTest, PageStateAndDepth)
{
    Brix2::Block key{}, derived{};
    key[0] = 1;
    derived[5] = 9;
    const unsigned page = 0x0102;
    Brix2::Block state = derived;
    state[0] ^= 0x02;
    state[1] ^= 0x01;
    for (int i = 0; i < 3; ++i)
        state = Brix2::aesEncrypt(key, state);
    unsigned char byte = 0;
    Brix2::applyUserKeystream(key, derived, page * 64 + 2, &byte, 1);
    EXPECT_EQ(state[0], byte);
}

} // namespace
