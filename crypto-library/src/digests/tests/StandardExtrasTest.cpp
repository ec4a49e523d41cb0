// SHA-256 state access, byte mirroring and the stand-alone MD5 class.
#include <memory>

#include "CrlibTestSupport.h"
#include "digests/Digests.h"
#include "digests/MD5Checksum.h"
#include "digests/MirrorBytes.h"

namespace crlibtest {
namespace {

class StandardExtras : public LibraryTest {};

// A SHA-256 computation stopped at a block boundary is fully described by its chaining value and
// byte count, so another handle can carry it on.
TEST_F(StandardExtras, Sha256StateCanBeSavedAndResumed) {
    // Hash one 64-byte block, take the chaining value, load it into a fresh handle, finish there.
    const Bytes block(64, 'a');
    const Bytes rest = text("bcdef");
    Handle whole("sha256"), first("sha256"), resumed("sha256");
    Bytes all = block;
    all.insert(all.end(), rest.begin(), rest.end());
    const Bytes expected = whole.finish({all});

    // Exactly one block is hashed, so no bytes wait in the partial block, which the saved value
    // would not include.
    ASSERT_EQ(first.transform(block).status, CRYPTO_SUCCESS);
    unsigned char chaining[32];
    ASSERT_EQ(sha256_state(first.state->context.digest_state, chaining), CRYPTO_SUCCESS);
    // The count must be the 64 bytes already hashed, because the padding encodes the total length:
    // 69 bytes, or 552 bits, once the rest is added.
    ASSERT_EQ(sha256_set(resumed.state->context.digest_state, chaining, 64), CRYPTO_SUCCESS);
    EXPECT_EQ(toHex(resumed.finish({rest})), toHex(expected));

    // The initial chaining value of FIPS 180-4, big-endian.
    Handle fresh("sha256");
    // No data has been sent, so this also shows that opening a handle begins its digest.
    ASSERT_EQ(sha256_state(fresh.state->context.digest_state, chaining), CRYPTO_SUCCESS);
    // Two of the eight words are enough to show both word order and byte order.
    EXPECT_EQ(toHex(Bytes(chaining, chaining + 8)), "6a09e667bb67ae85");
    EXPECT_EQ(sha256_set(nullptr, chaining, 0), CRYPTO_INVALID_PARAMETER);
}

TEST(MirrorBytesTest, ReversesTheBytesOfAWord) {
    EXPECT_EQ(MirrorBytes(0x01020304u), 0x04030201u);
    EXPECT_EQ(MirrorBytes32(0xA0B0C0D0u), 0xD0C0B0A0u);
    // Reversing twice must restore the word.
    EXPECT_EQ(MirrorBytes(MirrorBytes(0x89ABCDEFu)), 0x89ABCDEFu);
}

// Checks the text result, the raw result and piecewise feeding against the same digests.
TEST(MD5ChecksumTest, MatchesRfc1321) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.message.data());
        const auto length = static_cast<uint32_t>(c.message.size());
        // The text comes from new[], so the array form of unique_ptr is needed to release it.
        std::unique_ptr<char[]> hex_text(CMD5Checksum::GetMD5(bytes, length));
        EXPECT_STREQ(hex_text.get(), c.digest);
        unsigned char raw[16];
        CMD5Checksum::GetMD5(bytes, length, raw);
        EXPECT_EQ(toHex(Bytes(raw, raw + 16)), c.digest);
        // Fed in uneven pieces.
        CMD5Checksum sum;
        // The 80-byte message arrives as eleven pieces of 7 and one of 3. The tenth starts with 63
        // bytes buffered, so one byte completes the block and six are carried over. The empty
        // message skips the loop and goes straight to Final.
        for (size_t at = 0; at < c.message.size(); at += 7) {
            sum.Update(bytes + at, static_cast<uint32_t>(std::min<size_t>(7, c.message.size() - at)));
        }
        std::unique_ptr<char[]> pieces(sum.Final());
        EXPECT_STREQ(pieces.get(), c.digest);
    }
}

}  // namespace
}  // namespace crlibtest
