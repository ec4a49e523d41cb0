// Zelk128 through its entry points: key lengths, inversion, in-place blocks.
#include "ZelkVectors.h"

#include "Zelk128.h"
#include "ZelkPlugins.h"

#include <gtest/gtest.h>

namespace {

using zelktest::Bytes;
using zelktest::randomBytes;

class Zelk128Context : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(zelk128_init(&m_ctx), 1); }
    void TearDown() override {
        EXPECT_EQ(zelk128_release(&m_ctx), 1);
        EXPECT_EQ(m_ctx.private_data, nullptr);
    }
    Bytes encrypt(const Bytes& plain) {
        Bytes out(16);
        EXPECT_EQ(zelk128_encrypt(&m_ctx, plain.data(), out.data()), 1);
        return out;
    }
    CryptoContext m_ctx{};
};

TEST_F(Zelk128Context, SetKeyTakesSixteenBytesOnly) {
    std::mt19937 rng(41);
    const Bytes key = randomBytes(rng, 16);
    const Bytes other = randomBytes(rng, 64);
    const Bytes plain = randomBytes(rng, 16);
    ASSERT_EQ(zelk128_setkey(&m_ctx, key.data(), 16), 1);
    const Bytes before = encrypt(plain);
    for (int length : {15, 32, 0, 17, 24, -16}) {
        EXPECT_EQ(zelk128_setkey(&m_ctx, other.data(), length), 32) << length;
    }
    EXPECT_EQ(zelk128_setkey(&m_ctx, nullptr, 16), 32);
    EXPECT_EQ(encrypt(plain), before);  // the round keys stayed as they were
    ASSERT_EQ(zelk128_setkey(&m_ctx, other.data(), 16), 1);
    EXPECT_NE(encrypt(plain), before);
}

TEST_F(Zelk128Context, DecryptionInvertsEncryptionAlsoInPlace) {
    std::mt19937 rng(43);
    for (int trial = 0; trial < 300; ++trial) {
        const Bytes key = trial == 0 ? Bytes(16, 0) : randomBytes(rng, 16);
        ASSERT_EQ(zelk128_setkey(&m_ctx, key.data(), 16), 1);
        const Bytes plain = trial == 1 ? Bytes(16, 0) : randomBytes(rng, 16);
        const Bytes cipher = encrypt(plain);
        ASSERT_NE(cipher, plain);
        Bytes buffer = cipher;
        ASSERT_EQ(zelk128_decrypt(&m_ctx, buffer.data(), buffer.data()), 1);
        ASSERT_EQ(buffer, plain) << zelktest::toHex(key);
        ASSERT_EQ(zelk128_encrypt(&m_ctx, buffer.data(), buffer.data()), 1);
        ASSERT_EQ(buffer, cipher);
    }
}

TEST(Zelk128, EntryPointsRefuseAMissingContext) {
    uint8_t block[16] = {};
    CryptoContext empty{};
    EXPECT_EQ(zelk128_setkey(&empty, block, 16), 32);
    EXPECT_EQ(zelk128_encrypt(&empty, block, block), 32);
    EXPECT_EQ(zelk128_decrypt(nullptr, block, block), 32);
    EXPECT_EQ(zelk128_release(&empty), 1);
}

TEST(Zelk128, KeyScheduleFillsEightyWords) {
    uint32_t roundKeys[kZelk128RoundKeyWords + 4];
    for (auto& w : roundKeys) {
        w = 0xa5a5a5a5u;
    }
    const Bytes key(16, 0);
    zelk128set_key(key.data(), roundKeys);
    int untouched = 0;
    for (std::size_t i = 0; i < kZelk128RoundKeyWords; ++i) {
        untouched += roundKeys[i] == 0xa5a5a5a5u;
    }
    EXPECT_EQ(untouched, 0);
    for (std::size_t i = kZelk128RoundKeyWords; i < kZelk128RoundKeyWords + 4; ++i) {
        EXPECT_EQ(roundKeys[i], 0xa5a5a5a5u);
    }
}

}  // namespace
