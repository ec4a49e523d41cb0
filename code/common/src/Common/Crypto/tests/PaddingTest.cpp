/*
 * Pins how the cipher engines pad, hold back and refuse blocks. Most checks go through encryptAll
 * and decryptAll; where it matters whether the update or the Final acts, the tests call the engine
 * directly. The custom ciphers are run in CBC and ECB side by side, so that pad bytes written out
 * by hand can be compared with those the engine adds. Padding is set before the data goes through,
 * because the same input gives a different output length in each state.
 */
#include "CipherTestSupport.h"

#include "Crypto/CryptoException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CipherTest;

namespace {

// CBC number, its ECB partner, key length.
struct Custom {
    int cbc;
    int ecb;
    unsigned int key;
};

const std::vector<Custom> kCustom = {{19, 18, 32}, {17, 16, 16}};

} // namespace

TEST(CipherPadding, CustomEnginesPadToTheNextWholeBlock)
{
    struct Case {
        unsigned int plain;
        unsigned int cipher;
    };
    // The cipher length is (plain / 16 + 1) * 16. 15 gives 16, but 16 gives 32, because an input
    // that already fills its blocks still gains a whole block of padding; 100 gives 7 blocks, 112.
    const std::vector<Case> cases = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}, {100, 112}};
    for (const auto& custom : kCustom) {
        const Binary key(custom.key);
        auto cbc = engineFor(custom.cbc, key);
        // With padding off, a hand-made pad block comes out as exactly one block. Under a zero IV
        // the first CBC block equals the ECB encryption of the same bytes, which makes the two
        // engines comparable.
        auto ecb = engineFor(custom.ecb, key, false);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(custom.cbc) + " length " + std::to_string(c.plain));
            const Binary data(c.plain);
            const Binary cipher = encryptAll(*cbc, data, zeros(16));
            EXPECT_EQ(cipher.length(), c.cipher);
            // The returned count excludes the pad bytes.
            EXPECT_EQ(decryptAll(*cbc, cipher, zeros(16)), data);
        }
        // No input: one block of sixteen bytes of value 16, encrypted.
        EXPECT_EQ(encryptAll(*cbc, Binary(), zeros(16)), encryptAll(*ecb, Binary(16, 16), Binary()));
        // The pad bytes of a 17-byte input are fifteen bytes of value 15.
        const Binary seventeen(17u);
        // 17 data bytes and 15 pad bytes make 32, so an engine that adds nothing must produce the
        // same two blocks as the padding one.
        EXPECT_EQ(encryptAll(*cbc, seventeen, zeros(16)),
                  encryptAll(*engineFor(custom.cbc, key, false), seventeen + Binary(15, 15), zeros(16)));
    }
}

TEST(CipherPadding, PaddingOffNeedsWholeBlocks)
{
    for (int number : {19, 17, 8, 2}) {
        SCOPED_TRACE(number);
        auto engine = CipherEngine::create(static_cast<CipherEngine::Cipher>(number));
        engine->setPaddingState(false);
        const unsigned int block = static_cast<unsigned int>(engine->blockSize());
        const Binary iv(16u);
        const Binary aligned(4 * block);
        EXPECT_EQ(encryptAll(*engine, aligned, iv).length(), aligned.length());
        EXPECT_EQ(decryptAll(*engine, encryptAll(*engine, aligned, iv), iv), aligned);

        // A partial block: the update writes the whole block, the Final raises.
        const Binary ragged(block + 4);
        std::vector<unsigned char> out(64);
        engine->encryptInit(iv);
        // With a 16-byte block, 20 bytes go in, 16 come out and 4 stay behind. Checking the
        // update's count first pins the exception to the Final and not to the input length.
        EXPECT_EQ(engine->encryptUpdate(ragged.data(), static_cast<int>(ragged.length()), out.data()),
                  static_cast<int>(block));
        EXPECT_THROW(engine->encryptFinal(out.data() + block), Crypto::CryptoException);
        EXPECT_THROW(decryptAll(*engine, ragged, iv), Crypto::CryptoException);
    }
}

TEST(CipherPadding, CustomDecryptionNeedsAHeldBlockInBothModes)
{
    for (const auto& custom : kCustom) {
        for (bool padding : {true, false}) {
            SCOPED_TRACE(std::to_string(custom.cbc) + (padding ? " padding" : " no padding"));
            auto engine = engineFor(custom.cbc, Binary(custom.key), padding);
            // Neither 0 nor 15 bytes fill a block, so there is nothing for the Final to release.
            // Padding off makes no difference: an empty cipher text is an error there too, not an
            // empty plain text.
            EXPECT_THROW(decryptAll(*engine, Binary(), zeros(16)), Crypto::CryptoException);
            EXPECT_THROW(decryptAll(*engine, Binary(15u), zeros(16)), Crypto::CryptoException);
            // The last whole block waits in the engine until the Final.
            unsigned char out[48];
            const Binary two(32u);
            engine->decryptInit(zeros(16));
            // The count is 16 with padding on and off, so a caller must add the Final's output in
            // both modes to get all 32 bytes.
            EXPECT_EQ(engine->decryptUpdate(two.data(), 32, out), 16);
        }
    }
}

TEST(CipherPadding, BadPadBytesRaiseOnDecryption)
{
    // Callers pass the same value twice, which gives a uniform block. Comparing the pad bytes with
    // each other finds nothing wrong in it; only a range check on the last byte can refuse it.
    auto last = [](unsigned char tailByte, unsigned char fill) {
        Binary block(16, fill);
        block[15] = tailByte;
        return block;
    };
    Binary mismatched(16, 3);
    // The block now ends in 2, 3, 3. The last byte claims three pad bytes and is in range, so only
    // a check of the other two reveals the error.
    mismatched[13] = 2;
    const std::vector<std::pair<std::string, Binary>> badBlocks = {
        {"last byte 0", last(0, 0)},
        {"last byte 17", last(17, 17)},
        {"last byte 255", last(255, 255)},
        {"pad bytes differ", mismatched},
    };
    for (int number : {19, 17, 8, 14, 2}) {
        auto engine = CipherEngine::create(static_cast<CipherEngine::Cipher>(number));
        const unsigned int block = static_cast<unsigned int>(engine->blockSize());
        const Binary iv(16u);
        for (const auto& bad : badBlocks) {
            SCOPED_TRACE(std::to_string(number) + " " + bad.first);
            // Taking the right end keeps the bad tail in place for a block shorter than 16 bytes
            // as well.
            const Binary plain = Binary(16u) + bad.second.right(block);
            // Encrypting with padding on would append a good pad after the bad one and hide it.
            // Padding goes back on before decryption, or the tail would not be examined.
            engine->setPaddingState(false);
            const Binary cipher = encryptAll(*engine, plain, iv);
            engine->setPaddingState(true);
            EXPECT_THROW(decryptAll(*engine, cipher, iv), Crypto::CryptoException);
        }
        // A block-size pad is good.
        const Binary fullPad = Binary(16u) + Binary(block, static_cast<unsigned char>(block));
        engine->setPaddingState(false);
        const Binary cipher = encryptAll(*engine, fullPad, iv);
        engine->setPaddingState(true);
        // A pad as long as the block is the upper limit: with a 16-byte block, value 16 is
        // stripped whole, while 17 above is refused.
        EXPECT_EQ(decryptAll(*engine, cipher, iv), fullPad.left(16));
    }
}

TEST(CipherPadding, StreamLikeCiphersNeverPad)
{
    // Number 0 hands its input through unchanged; 9, 12 and 15 are AES in counter mode with 128-,
    // 192- and 256-bit keys.
    for (int number : {0, 9, 12, 15}) {
        for (bool padding : {true, false}) {
            SCOPED_TRACE(number);
            auto engine = CipherEngine::create(static_cast<CipherEngine::Cipher>(number));
            engine->setPaddingState(padding);
            // Lengths 0 and 16 would show an added pad block, 1 and 17 a refused partial block.
            for (unsigned int length : {0u, 1u, 16u, 17u}) {
                const Binary data(length);
                const Binary iv(16u);
                const Binary cipher = encryptAll(*engine, data, iv);
                EXPECT_EQ(cipher.length(), length);
                if (number == 0) {
                    EXPECT_EQ(cipher, data);
                }
                EXPECT_EQ(decryptAll(*engine, cipher, iv), data);
            }
        }
    }
}
