/*
 * Checks the OpenSSL-backed ciphers against published answers in both directions. Each table row
 * gives a cipher number with its key, IV and texts in hex, and the loop builds one engine per row
 * and compares both results with the row. A round trip alone would miss a cipher that is wrong in
 * the same way both ways, or a number tied to the wrong cipher; fixed answers catch both.
 */
#include "CipherTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CipherTest;

namespace {

// 64 bytes, four AES blocks, so chaining and counter steps are exercised beyond the first block.
const std::string kPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                           "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const std::string kAes128 = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string kAes192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const std::string kAes256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const std::string kCbcIv = "000102030405060708090a0b0c0d0e0f";
// The last byte is ff, so the counter must carry as early as the second block: fe ff becomes ff
// 00.
const std::string kCtrIv = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

} // namespace

// SP 800-38A appendix F, the classic DES example, and SP 800-67's triple-DES example.
TEST(CipherPublishedVectors, OpenSSLEnginesMatchWithPaddingOff)
{
    struct Case {
        int number;
        std::string key;
        std::string iv;
        std::string plain;
        std::string cipher;
    };
    // The AES numbers run in threes by key length, 7 to 9, 10 to 12 and 13 to 15, each in the
    // order ECB, CBC, CTR. All nine share one plain text, so two swapped numbers show up as wrong
    // cipher text. Number 1 is single DES on one 8-byte block, number 5 triple DES with three
    // different keys on three blocks.
    const std::vector<Case> cases = {
        {7, kAes128, "", kPlain,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {8, kAes128, kCbcIv, kPlain,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {9, kAes128, kCtrIv, kPlain,
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
        {10, kAes192, "", kPlain,
         "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
         "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
        {11, kAes192, kCbcIv, kPlain,
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {12, kAes192, kCtrIv, kPlain,
         "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
         "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
        {13, kAes256, "", kPlain,
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
        {14, kAes256, kCbcIv, kPlain,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {15, kAes256, kCtrIv, kPlain,
         "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
         "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
        {1, "133457799bbcdff1", "", "0123456789abcdef", "85e813540f0ab405"},
        {5, "0123456789abcdef23456789abcdef01456789abcdef0123", "",
         "54686520717566636b2062726f776e20666f78206a756d70",
         "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // The published texts carry no padding. With it on, the 64 AES bytes would encrypt to 80
        // in ECB and CBC and could not match.
        auto engine = engineFor(c.number, Binary(c.key), false);
        const Binary iv(c.iv);
        EXPECT_EQ(encryptAll(*engine, Binary(c.plain), iv), Binary(c.cipher));
        // Starts from the published cipher text, not from the result above, so each direction is
        // judged on its own.
        EXPECT_EQ(decryptAll(*engine, Binary(c.cipher), iv), Binary(c.plain));
    }
}
