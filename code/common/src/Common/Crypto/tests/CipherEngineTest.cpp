/*
 * Checks the cipher engines for numbers 0 to 19 by relations between calls rather than by stored
 * ciphertexts. Most cases walk the table of expected lengths, build an engine with a chosen key,
 * take the result of one whole run as the reference, then drive the same engine another way and
 * compare. Since engines are reused inside a case, the comparisons hold only if each Init discards
 * what the previous run left behind. The remaining cases cover refusals: unknown numbers, short
 * keys, short IVs, negative lengths and null buffers.
 */
#include "CipherTestSupport.h"

#include "Crypto/CryptoException.h"
#include "Crypto/Zelk2FastAlgorithm.h"
#include "Crypto/zelk128Algorithm.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace CipherTest;

namespace {

// Expected lengths in bytes for one cipher number. An iv of 0 marks a cipher that takes no IV, and
// a block of 1 marks one whose output needs no filling up to a block boundary.
struct Shape {
    int number;
    int key;
    int iv;
    int block;
};

// Each row must stand at the index equal to its number, because the chaining test looks rows up
// with kShapes[number]. A row inserted in the middle would give that test the wrong key and block
// sizes.
const std::vector<Shape> kShapes = {
    {0, 0, 0, 1},    {1, 8, 0, 8},    {2, 8, 8, 8},    {3, 16, 0, 8},   {4, 16, 8, 8},
    {5, 24, 0, 8},   {6, 24, 8, 8},   {7, 16, 0, 16},  {8, 16, 16, 16}, {9, 16, 16, 1},
    {10, 24, 0, 16}, {11, 24, 16, 16}, {12, 24, 16, 1}, {13, 32, 0, 16}, {14, 32, 16, 16},
    {15, 32, 16, 1}, {16, 16, 0, 16}, {17, 16, 16, 16}, {18, 32, 0, 16}, {19, 32, 16, 16},
};

// ECB/CBC pairs of the same cipher.
const std::vector<std::pair<int, int>> kEcbCbcPairs = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {10, 11},
                                                       {13, 14}, {16, 17}, {18, 19}};

} // namespace

TEST(CipherEngineShape, LengthsFollowTheCipherTable)
{
    for (const auto& s : kShapes) {
        SCOPED_TRACE(s.number);
        auto engine = CipherEngine::create(static_cast<CipherEngine::Cipher>(s.number));
        EXPECT_EQ(engine->keyLength(), s.key);
        EXPECT_EQ(engine->ivLength(), s.iv);
        EXPECT_EQ(engine->blockSize(), s.block);
        // The expected size is an upper bound of input plus one block, not the exact padded
        // length: 100 bytes pad to 112 with a 16-byte block, yet 116 is required here.
        EXPECT_EQ(engine->requiredOutputBufferSize(100), 100 + s.block);
        // A fresh engine holds a random key of the cipher's length.
        EXPECT_EQ(engine->key().length(), static_cast<unsigned int>(s.key));
        // Number 0 has an empty key, and two empty keys would compare equal, so the check for
        // differing keys is limited to ciphers that have one.
        if (s.key > 0) {
            auto other = CipherEngine::create(static_cast<CipherEngine::Cipher>(s.number));
            EXPECT_NE(engine->key(), other->key());
        }
    }
    // Literal totals tie the enumerator names to the table: 16, 8 and 1 bytes on top of 100.
    EXPECT_EQ(CipherEngine::create(CipherEngine::Zelk2FastCbc)->requiredOutputBufferSize(100), 116);
    EXPECT_EQ(CipherEngine::create(CipherEngine::DesCbc)->requiredOutputBufferSize(100), 108);
    EXPECT_EQ(CipherEngine::create(CipherEngine::Aes256Ctr)->requiredOutputBufferSize(100), 101);
}

TEST(CipherEngineCreate, NumbersOutsideTheTableRaise)
{
    // 20 is the first number after the last row, and -1 probes the lower side.
    for (int number : {20, 40, -1, 1000}) {
        SCOPED_TRACE(number);
        EXPECT_THROW(CipherEngine::create(static_cast<CipherEngine::Cipher>(number)), Poco::InvalidArgumentException);
    }
}

TEST(CipherEngineKey, ShortKeyIsRefusedAndLongKeyUsesItsStart)
{
    const Binary data(48);
    for (const auto& s : kShapes) {
        if (s.key == 0)
            continue;
        SCOPED_TRACE(s.number);
        // Sixteen bytes cover the longest IV in the table. Ciphers with an 8-byte IV or none
        // receive the same value, so surplus IV bytes must be accepted.
        const Binary iv(16);
        const Binary key(static_cast<unsigned int>(s.key));
        auto engine = engineFor(s.number, key);
        try {
            engine->setKey(Binary(static_cast<unsigned int>(s.key - 1)));
            // ADD_FAILURE records the failure without leaving the test, so the remaining ciphers
            // are still checked.
            ADD_FAILURE() << "short key accepted";
        } catch (const Crypto::CryptoException& e) {
            EXPECT_EQ(e.message(), "Invalid Cipher Key");
            EXPECT_EQ(e.code(), 0);
        }
        // A refused key must not replace the one already set; the reference ciphertext below is
        // made with it.
        EXPECT_EQ(engine->key(), key);

        const Binary expected = encryptAll(*engine, data, iv);
        // Eight surplus bytes must not change the ciphertext, although key() reports the long key
        // in full. For number 1 that is a 16-byte key of which the first 8 count.
        const Binary longKey = key + Binary(8u);
        engine->setKey(longKey);
        EXPECT_EQ(engine->key(), longKey);
        EXPECT_EQ(encryptAll(*engine, data, iv), expected);
    }
}

// Calls setKey on the algorithm objects themselves, so the refusal has to come from them and not
// from an engine around them. The lists include the empty key and a length one byte below the 32
// or 16 that the table gives for these ciphers.
TEST(CipherAlgorithmKey, OwnCiphersRefuseShortKeysWhenUsedDirectly)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Crypto::Algorithm>()> make;
        std::vector<unsigned int> shortLengths;
    };
    const Case cases[] = {
        {"zelk2fast", [] { return std::make_unique<Crypto::Zelk2FastAlgorithm>(); }, {0, 16, 31}},
        {"zelk128", [] { return std::make_unique<Crypto::zelk128Algorithm>(); }, {0, 8, 15}},
    };
    for (const auto& c : cases) {
        const auto algorithm = c.make();
        for (const unsigned int length : c.shortLengths) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(length));
            try {
                algorithm->setKey(Binary(length));
                ADD_FAILURE() << "short key accepted";
            } catch (const Crypto::CryptoException& e) {
                EXPECT_EQ(e.message(), "Invalid Cipher Key");
            }
        }
        // A key of exactly keyLength() bytes is the accepted boundary, which shows that the
        // refusals above do not hit every key.
        EXPECT_NO_THROW(algorithm->setKey(Binary(static_cast<unsigned int>(algorithm->keyLength())))) << c.name;
    }
}

TEST(CipherEngineIv, ShortIvRaisesOnlyWhereTheModeTakesOne)
{
    for (const auto& s : kShapes) {
        SCOPED_TRACE(s.number);
        auto engine = engineFor(s.number, Binary(static_cast<unsigned int>(s.key)));
        if (s.iv > 0) {
            // One byte below the required length, so 15 for a 16-byte IV and 7 for an 8-byte one.
            const Binary shortIv(static_cast<unsigned int>(s.iv - 1));
            EXPECT_THROW(engine->encryptInit(shortIv), Poco::InvalidArgumentException);
            EXPECT_THROW(engine->decryptInit(shortIv), Poco::InvalidArgumentException);
            unsigned char out[64];
            // The one-shot form must apply the same IV check as the Init calls, here with an empty
            // IV.
            EXPECT_THROW(engine->encrypt(out, 16, out, Binary()), Poco::InvalidArgumentException);
        } else {
            EXPECT_NO_THROW(engine->encryptInit(Binary()));
            EXPECT_NO_THROW(engine->decryptInit(Binary()));
        }
    }
}

TEST(CipherEngineRuns, UpdatesOfOddSizesGiveTheBytesOfOneUpdate)
{
    // The sizes meet block edges in different ways: 1 and 15 complete a 16-byte block, 17 crosses
    // the next edge, 0 must change nothing, and 32 arrives while a partial block is pending.
    const std::vector<int> pieces = {1, 15, 17, 0, 3, 16, 32, 9};
    int total = 0;
    for (int p : pieces)
        total += p;
    const Binary data(static_cast<unsigned int>(total));
    const Binary iv(16);
    for (const auto& s : kShapes) {
        for (bool padding : {true, false}) {
            // Without padding the input must be a whole number of blocks. The pieces add up to 93,
            // which is no multiple of 8 or 16, so that variant runs just for ciphers with block
            // size 1.
            if (!padding && total % s.block != 0)
                continue;
            SCOPED_TRACE(std::to_string(s.number) + (padding ? " padding" : " no padding"));
            auto engine = engineFor(s.number, Binary(static_cast<unsigned int>(s.key)), padding);
            const Binary whole = encryptAll(*engine, data, iv);

            std::vector<unsigned char> out(static_cast<size_t>(engine->requiredOutputBufferSize(total)));
            engine->encryptInit(iv);
            int consumed = 0;
            int written = 0;
            for (int p : pieces) {
                // The output position advances by the returned count, not by p, because a block
                // cipher holds back bytes until a block is complete.
                written += engine->encryptUpdate(data.data() + consumed, p, out.data() + written);
                consumed += p;
            }
            written += engine->encryptFinal(out.data() + written);
            EXPECT_EQ(Binary(out.data(), static_cast<unsigned int>(written)), whole);

            std::vector<unsigned char> back(out.size());
            engine->decryptInit(iv);
            consumed = 0;
            written = 0;
            for (int p : {5, 11, 16, 1, 0, 40}) {
                // The clamp keeps a piece from reading past the ciphertext if either list of sizes
                // is changed.
                const int n = std::min(p, static_cast<int>(whole.length()) - consumed);
                written += engine->decryptUpdate(whole.data() + consumed, n, back.data() + written);
                consumed += n;
            }
            // The pieces above take 73 bytes. Of the 96 that 93 bytes pad to, the last 23 go
            // through here, so the total need not match the list.
            written += engine->decryptUpdate(whole.data() + consumed, static_cast<int>(whole.length()) - consumed,
                                             back.data() + written);
            written += engine->decryptFinal(back.data() + written);
            EXPECT_EQ(Binary(back.data(), static_cast<unsigned int>(written)), data);
        }
    }
}

// In-place work at odd offsets, so no 64-bit word of the buffer is aligned.
TEST(CipherEngineRuns, InPlaceAtOddOffsetsEqualsSeparateArrays)
{
    const Binary iv(16);
    for (const auto& s : kShapes) {
        for (int length : {0, 5, 16, 33, 100}) {
            for (size_t offset : {1u, 3u}) {
                SCOPED_TRACE(std::to_string(s.number) + " length " + std::to_string(length));
                auto engine = engineFor(s.number, Binary(static_cast<unsigned int>(s.key)));
                const Binary data(static_cast<unsigned int>(length));
                // The reference is made from separate arrays first, since the in-place run
                // overwrites its own input.
                const Binary expected = encryptAll(*engine, data, iv);

                // Sized for the way back, which needs more room than encryption: 100 bytes become
                // 112 with a 16-byte block, and decrypting those asks for 128, plus the offset.
                std::vector<unsigned char> buffer(offset + static_cast<size_t>(engine->requiredOutputBufferSize(
                                                               static_cast<int>(expected.length()))));
                unsigned char* at = buffer.data() + offset;
                // An empty Binary may have no array behind it, and memcpy must not be given a null
                // pointer even for zero bytes.
                if (length > 0)
                    std::memcpy(at, data.data(), data.length());
                const int written = engine->encrypt(at, length, at, iv);
                // Fatal on mismatch, because the decryption below reads the same bytes and relies
                // on this length.
                ASSERT_EQ(Binary(at, static_cast<unsigned int>(written)), expected);
                const int back = engine->decrypt(at, written, at, iv);
                EXPECT_EQ(Binary(at, static_cast<unsigned int>(back)), data);
            }
        }
    }
}

TEST(CipherEngineRuns, EachInitStartsAFreshRun)
{
    const Binary data(40);
    const Binary iv(16);
    for (const auto& s : kShapes) {
        SCOPED_TRACE(s.number);
        auto engine = engineFor(s.number, Binary(static_cast<unsigned int>(s.key)));
        const Binary expected = encryptAll(*engine, data, iv);
        // An unfinished run is abandoned by the next Init.
        unsigned char scratch[64];
        engine->encryptInit(Binary(16u));
        // 21 bytes leave 5 pending for 8-byte and 16-byte blocks alike, so a buffer that Init
        // failed to clear would shift the next result.
        engine->encryptUpdate(data.data(), 21, scratch);
        EXPECT_EQ(encryptAll(*engine, data, iv), expected);
        // Switching direction and back on one engine must leave no trace in the second encryption.
        EXPECT_EQ(decryptAll(*engine, expected, iv), data);
        EXPECT_EQ(encryptAll(*engine, data, iv), expected);
    }
}

TEST(CipherEngineChaining, CbcFirstBlockUnderZeroIvIsEcbAndLaterBlocksChain)
{
    for (const auto& pair : kEcbCbcPairs) {
        SCOPED_TRACE(pair.second);
        const auto& shape = kShapes[static_cast<size_t>(pair.first)];
        const Binary key(static_cast<unsigned int>(shape.key));
        const unsigned int block = static_cast<unsigned int>(shape.block);
        // Padding stays off so that the output is exactly two blocks; with it, right(block) would
        // return the padding block instead of the second data block.
        auto ecb = engineFor(pair.first, key, false);
        auto cbc = engineFor(pair.second, key, false);
        const Binary data(2 * block);
        // Xor with a zero IV leaves the first block as it was, so both modes encrypt the same
        // input there. The second block is mixed with the first ciphertext block and must differ.
        const Binary chained = encryptAll(*cbc, data, zeros(block));
        const Binary plain = encryptAll(*ecb, data, Binary());
        EXPECT_EQ(chained.left(block), plain.left(block));
        EXPECT_NE(chained.right(block), plain.right(block));
        // Chained by hand: E(P2 xor C1).
        EXPECT_EQ(chained.right(block), encryptAll(*ecb, data.right(block) ^ chained.left(block), Binary()));
        // A non-zero IV enters the first block.
        const Binary iv(block);
        EXPECT_EQ(encryptAll(*cbc, data, iv).left(block), encryptAll(*ecb, data.left(block) ^ iv, Binary()));
    }
}

TEST(CipherEngineInput, NegativeLengthOrMissingBuffersAreRefused)
{
    unsigned char buffer[32] = {0};
    // Both numbers are CBC ciphers with a 16-byte IV, 19 being one of the custom engines.
    for (int number : {8, 19}) {
        SCOPED_TRACE(number);
        auto engine = CipherEngine::create(static_cast<CipherEngine::Cipher>(number));
        engine->encryptInit(Binary(16u));
        EXPECT_THROW(engine->encryptUpdate(buffer, -1, buffer), Poco::InvalidArgumentException);
        EXPECT_THROW(engine->encryptUpdate(nullptr, 16, buffer), Poco::InvalidArgumentException);
        EXPECT_THROW(engine->encryptUpdate(buffer, 16, nullptr), Poco::InvalidArgumentException);
        // A null input is allowed when the length is 0. The call also shows that the three
        // refusals before it left the run usable.
        EXPECT_EQ(engine->encryptUpdate(nullptr, 0, buffer), 0);
        EXPECT_THROW(engine->encryptFinal(nullptr), Poco::InvalidArgumentException);
        engine->decryptInit(Binary(16u));
        EXPECT_THROW(engine->decryptFinal(nullptr), Poco::InvalidArgumentException);
    }
}
