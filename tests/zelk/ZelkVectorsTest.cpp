// The frozen known answers, through every form of each cipher.
#include "Zelk2Forms.h"
#include "ZelkVectors.h"

#include "ZelkPlugins.h"

#include <gtest/gtest.h>

namespace {

using zelktest::Bytes;
using zelktest::toHex;

TEST(ZelkKnownAnswers, EveryFormReproducesTheFrozenVectors) {
    const auto answers = zelktest::loadKnownAnswers();
    ASSERT_GE(answers.size(), 8u);
    int zelk2Cases = 0, zelk128Cases = 0;
    for (const auto& a : answers) {
        SCOPED_TRACE("vectors line " + std::to_string(a.line));
        if (a.cipher == "zelk2") {
            ++zelk2Cases;
            zelktest::Zelk2Forms forms(a.key);
            for (const auto& form : forms.forms()) {
                EXPECT_EQ(toHex(zelktest::encryptBlocks(form.encrypt, a.mode, a.iv, a.plain)),
                          toHex(a.cipherText))
                    << form.name;
                EXPECT_EQ(toHex(zelktest::decryptBlocks(form.decrypt, a.mode, a.iv, a.cipherText)),
                          toHex(a.plain))
                    << form.name;
            }
        } else {
            ASSERT_EQ(a.cipher, "zelk128");
            ++zelk128Cases;
            CryptoContext ctx{};
            ASSERT_EQ(zelk128_init(&ctx), 1);
            ASSERT_EQ(zelk128_setkey(&ctx, a.key.data(), static_cast<int32_t>(a.key.size())), 1);
            auto encrypt = [&](const uint8_t* in, uint8_t* out) { zelk128_encrypt(&ctx, in, out); };
            auto decrypt = [&](const uint8_t* in, uint8_t* out) { zelk128_decrypt(&ctx, in, out); };
            EXPECT_EQ(toHex(zelktest::encryptBlocks(encrypt, a.mode, a.iv, a.plain)),
                      toHex(a.cipherText));
            EXPECT_EQ(toHex(zelktest::decryptBlocks(decrypt, a.mode, a.iv, a.cipherText)),
                      toHex(a.plain));
            zelk128_release(&ctx);
        }
    }
    EXPECT_GT(zelk2Cases, 0);
    EXPECT_GT(zelk128Cases, 0);
}

}  // namespace
