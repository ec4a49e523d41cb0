// Control commands: defaults, refusals and their side effects.
#include <cstring>

#include "CrlibTestSupport.h"

namespace crlibtest {
namespace {

// The tests open handles by algorithm name, drive them through the command interface and check the
// result by a get command, or directly in state->context where no get command exists.
class Control : public LibraryTest {};

TEST_F(Control, FreshHandlesHaveTheirKindsDefaults) {
    Handle cipher("aes");
    EXPECT_EQ(cipher.getInt(CRYPTO_CMD_MODE), CRYPTO_MODE_ECB);
    EXPECT_EQ(cipher.getInt(CRYPTO_CMD_FUNCTION), CRYPTO_FUNCTION_ENCRYPT);
    EXPECT_EQ(toHex(cipher.iv()), toHex(Bytes(16, 0)));
    // Read from the context because the key store size can be set by command but not fetched by
    // one.
    EXPECT_EQ(cipher.state->context.key_store_size, 4096u);
    Handle digest("md5");
    EXPECT_EQ(digest.getInt(CRYPTO_CMD_FUNCTION), CRYPTO_FUNCTION_HASH);
}

TEST_F(Control, SetCommandsRefuseBadValuesAndKeepTheHandle) {
    // One refused or accepted set, followed by a get that shows what the handle holds afterwards.
    struct Case {
        const char* algorithm;
        int32_t command;
        int32_t value;
        int32_t status;
        int32_t unchanged_command;  // read back afterwards
        int32_t unchanged_value;
    };
    // The expected 1 and 7 are the encrypt and hash functions the handles start with, or 1 for ECB
    // where the mode is read. Block length 8 is refused for aes because its descriptor says 16;
    // key store size 15 is one byte short of a block. Command 17 is not handled at all and reports
    // success.
    const Case cases[] = {
        {"aes", CRYPTO_CMD_MODE, 0, CRYPTO_SET_FAILED, CRYPTO_CMD_MODE, CRYPTO_MODE_ECB},
        {"aes", CRYPTO_CMD_MODE, 8, CRYPTO_SET_FAILED, CRYPTO_CMD_MODE, CRYPTO_MODE_ECB},
        {"sha1", CRYPTO_CMD_MODE, 2, CRYPTO_SET_FAILED, CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_HASH},
        {"aes", CRYPTO_CMD_FUNCTION, 3, CRYPTO_SET_FAILED, CRYPTO_CMD_FUNCTION, 1},
        {"sha1", CRYPTO_CMD_FUNCTION, 1, CRYPTO_SET_FAILED, CRYPTO_CMD_FUNCTION, 7},
        {"aes", CRYPTO_CMD_BLOCK_LENGTH, 8, CRYPTO_SET_FAILED, CRYPTO_CMD_BLOCK_LENGTH, 16},
        {"aes", CRYPTO_CMD_BLOCK_LENGTH, 16, CRYPTO_SUCCESS, CRYPTO_CMD_BLOCK_LENGTH, 16},
        {"sha256", CRYPTO_CMD_BLOCK_LENGTH, 128, CRYPTO_SET_FAILED, CRYPTO_CMD_BLOCK_LENGTH, 64},
        {"aes", CRYPTO_CMD_KEY_STORE_SIZE, 15, CRYPTO_BAD_KEY_STORE_SIZE, CRYPTO_CMD_MODE, 1},
        {"aes", CRYPTO_CMD_SEGMENT_LENGTH, 4, CRYPTO_SET_FAILED, CRYPTO_CMD_MODE, 1},  // ECB
        {"aes", CRYPTO_CMD_KEY_LENGTH, 24, CRYPTO_SUCCESS, CRYPTO_CMD_KEY_LENGTH, 24},
        {"aes", 17, 5, CRYPTO_SUCCESS, CRYPTO_CMD_MODE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.algorithm) + " command " + std::to_string(c.command) + " value " +
                     std::to_string(c.value));
        // A new handle for each row keeps one row's setting from hiding another's.
        Handle h(c.algorithm);
        EXPECT_EQ(h.set(c.command, c.value), c.status);
        EXPECT_EQ(h.getInt(c.unchanged_command), c.unchanged_value);
    }
}

TEST_F(Control, GetCommandsOnTheWrongKindAreNotSupported) {
    Handle digest("sha1"), cipher("aes");
    int32_t value = 0;
    EXPECT_EQ(digest.get(CRYPTO_CMD_MODE, &value), CRYPTO_NOT_SUPPORTED);
    EXPECT_EQ(cipher.get(CRYPTO_CMD_RESOLUTION, &value), CRYPTO_NOT_SUPPORTED);
    // A recognisable value is put in first, so the check can tell "nothing written" from "zero
    // written".
    value = 99;
    EXPECT_EQ(cipher.get(17, &value), CRYPTO_SUCCESS);
    EXPECT_EQ(value, 99) << "unlisted get writes nothing";
    int32_t length = 16;
    unsigned char seed[16];
    // The length is right for a seed, so it is the digest kind alone that causes the refusal.
    EXPECT_EQ(CryptoControl(digest.state, CRYPTO_GET, CRYPTO_CMD_SEED, seed, &length), CRYPTO_BAD_SEED);
}

TEST_F(Control, ControlChecksItsArguments) {
    Handle h("aes");
    int32_t value = 1;
    int32_t length = 4;
    EXPECT_EQ(CryptoControl(nullptr, CRYPTO_GET, CRYPTO_CMD_MODE, &value, &length), CRYPTO_INVALID_PARAMETER);
    EXPECT_EQ(CryptoControl(h.state, CRYPTO_GET, CRYPTO_CMD_MODE, nullptr, &length), CRYPTO_INVALID_PARAMETER);
    EXPECT_EQ(CryptoControl(h.state, CRYPTO_GET, CRYPTO_CMD_MODE, &value, nullptr), CRYPTO_INVALID_PARAMETER);
    // Operation 3 is neither get nor set, and it is refused before the command number is looked
    // at.
    EXPECT_EQ(CryptoControl(h.state, 3, CRYPTO_CMD_MODE, &value, &length), CRYPTO_INVALID_PARAMETER);
}

TEST_F(Control, IvMustHaveTheBlockLength) {
    Handle h("aes");
    const Bytes first = hex("000102030405060708090a0b0c0d0e0f");
    ASSERT_EQ(h.setIv(first), CRYPTO_SUCCESS);
    // One byte too short and one too long; the first IV must survive both attempts.
    EXPECT_EQ(h.setIv(Bytes(15, 0xee)), CRYPTO_BAD_IV_LENGTH);
    EXPECT_EQ(h.setIv(Bytes(17, 0xee)), CRYPTO_BAD_IV_LENGTH);
    EXPECT_EQ(toHex(h.iv()), toHex(first));
    Bytes out(8);
    int32_t length = 8;
    // An 8-byte buffer is refused instead of receiving half of the IV.
    EXPECT_EQ(CryptoControl(h.state, CRYPTO_GET, CRYPTO_CMD_IV, out.data(), &length), CRYPTO_BAD_IV_LENGTH);
    Handle digest("sha1");
    // 64 is the block length of SHA-1, so the length check passes and the refusal comes from the
    // kind check after it.
    EXPECT_EQ(digest.setIv(Bytes(64, 0)), CRYPTO_CANNOT_SET_IV);
}

TEST_F(Control, IvIsSetInTheBufferAnImageShares) {
    // A handle given another's image head shares its IV buffer: setting the IV on one
    // must neither free the buffer under the other nor leave it a stale value.
    Handle a("aes"), b("aes");
    Bytes own(24), head(24);
    int32_t length = 24;
    // The head of b is saved because it contains b's own IV pointer, which is needed again at the
    // end of the test.
    ASSERT_EQ(CryptoControl(b.state, CRYPTO_GET, CRYPTO_CMD_IMAGE_HEAD24, own.data(), &length), CRYPTO_SUCCESS);
    ASSERT_EQ(CryptoControl(a.state, CRYPTO_GET, CRYPTO_CMD_IMAGE_HEAD24, head.data(), &length), CRYPTO_SUCCESS);
    ASSERT_EQ(CryptoControl(b.state, CRYPTO_SET, CRYPTO_CMD_IMAGE_HEAD24, head.data(), &length), CRYPTO_SUCCESS);
    const Bytes iv = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    ASSERT_EQ(a.setIv(iv), CRYPTO_SUCCESS);
    // Only a was given the IV. That b shows it too proves that the shared buffer was overwritten
    // and not replaced.
    EXPECT_EQ(toHex(b.iv()), toHex(iv));
    // Gives b its own pointer back. Closing a block cipher handle frees ctx.iv, so two handles
    // still sharing one buffer would free it twice. The zeros read next show that b's own buffer
    // was never written.
    ASSERT_EQ(CryptoControl(b.state, CRYPTO_SET, CRYPTO_CMD_IMAGE_HEAD24, own.data(), &length), CRYPTO_SUCCESS);
    EXPECT_EQ(toHex(b.iv()), toHex(Bytes(16, 0)));
}

TEST_F(Control, HashOrMacFunctionSwitchesToCbc) {
    for (int32_t function : {CRYPTO_FUNCTION_HASH, CRYPTO_FUNCTION_MAC}) {
        Handle h("des");
        ASSERT_EQ(h.set(CRYPTO_CMD_FUNCTION, function), CRYPTO_SUCCESS);
        EXPECT_EQ(h.getInt(CRYPTO_CMD_MODE), CRYPTO_MODE_CBC);
        EXPECT_EQ(h.getInt(CRYPTO_CMD_FUNCTION), function);
    }
}

TEST_F(Control, SegmentLengthFollowsTheMode) {
    struct Case {
        int32_t mode;
        int32_t value;
        int32_t status;
        int32_t segment;
    };
    // With 16-byte blocks, 17 in CFB falls back to 1, while 0 in OFB and -3 in CTR fall back to
    // 16. CBC refuses the command before the range is considered, so its 16 is what selecting the
    // mode left there.
    const Case cases[] = {
        {CRYPTO_MODE_CFB, 0, CRYPTO_SUCCESS, 1},  // value 0 is not set: selection default
        {CRYPTO_MODE_CFB, 8, CRYPTO_SUCCESS, 8},
        {CRYPTO_MODE_CFB, 17, CRYPTO_SET_FAILED, 1},
        {CRYPTO_MODE_OFB, 16, CRYPTO_SUCCESS, 16},
        {CRYPTO_MODE_OFB, 0, CRYPTO_SET_FAILED, 16},
        {CRYPTO_MODE_CTR, -3, CRYPTO_SET_FAILED, 16},
        {CRYPTO_MODE_CBC, 8, CRYPTO_SET_FAILED, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.value));
        Handle h("aes");
        ASSERT_EQ(h.setKey(Bytes(16, 3)), CRYPTO_SUCCESS);
        ASSERT_EQ(h.set(CRYPTO_CMD_MODE, c.mode), CRYPTO_SUCCESS);
        // Skips the command just for the CFB row with value 0 and an expected success. The OFB row
        // with 0 does send it, as it expects a failure.
        if (c.value != 0 || c.status != CRYPTO_SUCCESS) {
            ASSERT_EQ(h.set(CRYPTO_CMD_SEGMENT_LENGTH, c.value), c.status);
        }
        EXPECT_EQ(h.state->context.segment_length, c.segment);
    }
}

TEST_F(Control, SeedIsCheckedAndClockedOnRead) {
    Handle h("aes");
    // This seed has the right length, so seedRegister is what refuses it; the 15-byte seed on the
    // next line already fails the length check.
    EXPECT_EQ(h.setBytes(CRYPTO_CMD_SEED, Bytes(16, 0)), CRYPTO_BAD_SEED);
    EXPECT_EQ(h.setBytes(CRYPTO_CMD_SEED, Bytes(15, 1)), CRYPTO_BAD_SEED);
    ASSERT_EQ(h.setBytes(CRYPTO_CMD_SEED, Bytes(16, 1)), CRYPTO_SUCCESS);
    Bytes first(16), second(16);
    int32_t length = 16;
    ASSERT_EQ(CryptoControl(h.state, CRYPTO_GET, CRYPTO_CMD_SEED, first.data(), &length), CRYPTO_SUCCESS);
    ASSERT_EQ(CryptoControl(h.state, CRYPTO_GET, CRYPTO_CMD_SEED, second.data(), &length), CRYPTO_SUCCESS);
    EXPECT_EQ(length, 16);
    // Each get clocks the register before copying it out, so two reads must differ.
    EXPECT_NE(first, second);
    // Frozen: the register's taps must never change under stored data.
    EXPECT_EQ(toHex(first), "eeea7bfbb0e9314cb0cb12b4a39e8084");
    // A second handle with the same seed must give the same first read, which shows that the
    // sequence depends on the seed and not on the handle.
    Handle twin("aes");
    ASSERT_EQ(twin.setBytes(CRYPTO_CMD_SEED, Bytes(16, 1)), CRYPTO_SUCCESS);
    Bytes again(16);
    ASSERT_EQ(CryptoControl(twin.state, CRYPTO_GET, CRYPTO_CMD_SEED, again.data(), &length), CRYPTO_SUCCESS);
    EXPECT_EQ(again, first);
    length = 8;
    EXPECT_EQ(CryptoControl(twin.state, CRYPTO_GET, CRYPTO_CMD_SEED, again.data(), &length), CRYPTO_BAD_SEED)
        << "the buffer must hold the 16 bytes";
}

TEST_F(Control, ImageCommandsGetAndSetTheSameBytes) {
    struct Case {
        int32_t command;
        size_t offset, size;
    };
    // The command numbers, offsets and sizes are written out as literals so that a changed
    // constant or context layout fails here. Command 15, for example, must return bytes 16 to 47
    // of the 80-byte image.
    const Case cases[] = {{13, 0, 80}, {14, 0, 24}, {15, 16, 32}, {16, 0, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Handle h("aes");
        // Puts non-zero content into the register, so that the comparisons cover more than the
        // defaults from open.
        ASSERT_EQ(h.setBytes(CRYPTO_CMD_SEED, Bytes(16, 9)), CRYPTO_SUCCESS);
        Bytes whole(80);
        int32_t length = 80;
        ASSERT_EQ(CryptoControl(h.state, CRYPTO_GET, 13, whole.data(), &length), CRYPTO_SUCCESS);
        EXPECT_EQ(std::memcmp(whole.data(), &h.state->context, 80), 0);
        Bytes part(c.size);
        length = static_cast<int32_t>(c.size);
        ASSERT_EQ(CryptoControl(h.state, CRYPTO_GET, c.command, part.data(), &length), CRYPTO_SUCCESS);
        EXPECT_EQ(part, Bytes(whole.begin() + long(c.offset), whole.begin() + long(c.offset + c.size)));
        // Setting what was read changes nothing; a short buffer is refused.
        ASSERT_EQ(CryptoControl(h.state, CRYPTO_SET, c.command, part.data(), &length), CRYPTO_SUCCESS);
        EXPECT_EQ(std::memcmp(whole.data(), &h.state->context, 80), 0);
        // One byte less than the window needs; the set is refused before anything is copied.
        length = static_cast<int32_t>(c.size) - 1;
        EXPECT_EQ(CryptoControl(h.state, CRYPTO_SET, c.command, part.data(), &length), CRYPTO_INVALID_PARAMETER);
    }
    // The mode word sits at offset 8 of the image.
    Handle h("aes");
    Bytes head(16);
    int32_t length = 16;
    ASSERT_EQ(CryptoControl(h.state, CRYPTO_GET, 16, head.data(), &length), CRYPTO_SUCCESS);
    // Changing this one byte is enough on a little-endian machine, where it is the low byte of the
    // mode and the other three are zero.
    head[8] = CRYPTO_MODE_CBC;
    ASSERT_EQ(CryptoControl(h.state, CRYPTO_SET, 16, head.data(), &length), CRYPTO_SUCCESS);
    EXPECT_EQ(h.getInt(CRYPTO_CMD_MODE), CRYPTO_MODE_CBC);
}

// HMAC replaces a key longer than the hash's block by its digest. SHA-1 has 64-byte blocks, so the
// 100-byte key is reduced to 20 bytes, while the 20-byte key given to b is used as it is.
TEST_F(Control, DigestKeysLongerThanABlockAreDigestedFirst) {
    // A 100-byte key and its SHA-1 digest give the same HMAC.
    const Bytes long_key(100, 0x61);
    Handle a("sha1"), b("sha1"), d("sha1");
    const Bytes key_digest = d.finish({long_key});
    for (Handle* h : {&a, &b}) {
        ASSERT_EQ(h->set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_MAC), CRYPTO_SUCCESS);
    }
    ASSERT_EQ(a.setKey(long_key), CRYPTO_SUCCESS);
    ASSERT_EQ(b.setKey(key_digest), CRYPTO_SUCCESS);
    EXPECT_EQ(a.finish({text("message")}), b.finish({text("message")}));
    // CryptoControl checks the length pointer but not the value behind it, so -1 travels as far as
    // setDigestKey, which has to refuse it.
    int32_t length = -1;
    unsigned char key[4] = {};
    EXPECT_EQ(CryptoControl(a.state, CRYPTO_SET, CRYPTO_CMD_KEY, key, &length), CRYPTO_SET_FAILED);
}

}  // namespace
}  // namespace crlibtest
