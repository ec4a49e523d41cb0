#include "securemessaging/Brix3Cipher.h"

#include <gtest/gtest.h>

#include <openssl/provider.h>

#include <cstring>

namespace {

using namespace Brix3;

// The DES example of FIPS 81 in CBC mode (key 0123456789ABCDEF, IV 1234567890ABCDEF, "Now is
// the time for all "); the IV is folded into the first block, as the zero IV leaves it.
const unsigned char kDesKey[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const unsigned char kDesPlain[24] = {0x5C, 0x5B, 0x21, 0x58, 0xF9, 0xD8, 0xED, 0x9B, 'h', 'e', ' ', 't',
                                     'i',  'm',  'e',  ' ',  'f',  'o',  'r',  ' ',  'a', 'l', 'l', ' '};
const unsigned char kDesCipher[24] = {0xE5, 0xC7, 0xCD, 0xDE, 0x87, 0x2B, 0xF2, 0x7C, 0x43, 0xE9, 0x34, 0x00,
                                      0x8C, 0x38, 0x9C, 0x0F, 0x68, 0x37, 0x88, 0x49, 0x9A, 0x7C, 0x05, 0xF6};

// Runs first: nothing in this program has loaded OpenSSL's "legacy" provider yet.
TEST(Brix3Cipher, SingleDesWithoutItsProviderIsAnUnsupportedCase)
{
    if (OSSL_PROVIDER_available(nullptr, "legacy") == 1) {
        GTEST_SKIP() << "the legacy provider is loaded already";
    }
    unsigned char out[24];
    EXPECT_EQ(cbcZeroIv(0x14, kDesKey, kDesPlain, sizeof kDesPlain, out, true), kInvalidCase);
}

TEST(Brix3Cipher, SingleDesMatchesThePublishedExample)
{
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ASSERT_NE(legacy, nullptr);
    unsigned char out[24];
    ASSERT_EQ(cbcZeroIv(0x14, kDesKey, kDesPlain, sizeof kDesPlain, out, true), 0);
    EXPECT_EQ(std::memcmp(out, kDesCipher, sizeof out), 0);
    unsigned char back[24];
    ASSERT_EQ(cbcZeroIv(0x14, kDesKey, kDesCipher, sizeof kDesCipher, back, false), 0);
    EXPECT_EQ(std::memcmp(back, kDesPlain, sizeof back), 0);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(base);
}

} // namespace
