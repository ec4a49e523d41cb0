// Modes of operation, split calls and the block-cipher MAC and hash.
#include <numeric>

#include "CrlibTestSupport.h"
#include "TestCiphers.h"

namespace crlibtest {
namespace {

const Bytes kKey = hex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes kIv = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfe00");

class Modes : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        registerTestCiphers();
        key_store.resize(4096);
        for (size_t i = 0; i < key_store.size(); ++i) {
            // Adding i >> 8 keeps the store from repeating every 256 bytes: entry 0 is 0, while
            // entry 256 is 1.
            key_store[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
        }
    }

    // A handle ready for a mode, with the key store and seed RAZ needs.
    void prepare(Handle& h, int32_t mode, int32_t function, const Bytes& iv = kIv) {
        // Key, IV, key store and seed go in before the mode, because selecting OLDCTR encrypts the
        // IV at once and selecting RAZ draws from the store at once.
        ASSERT_EQ(h.open_status, CRYPTO_SUCCESS);
        ASSERT_EQ(h.setKey(kKey), CRYPTO_SUCCESS);
        ASSERT_EQ(h.setIv(iv), CRYPTO_SUCCESS);
        if (mode == CRYPTO_MODE_RAZ) {
            int32_t length = 0;
            ASSERT_EQ(CryptoControl(h.state, CRYPTO_SET, CRYPTO_CMD_KEY_STORE, key_store.data(), &length),
                      CRYPTO_SUCCESS);
            ASSERT_EQ(h.setBytes(CRYPTO_CMD_SEED, hex("0102030405060708090a0b0c0d0e0f10")),
                      CRYPTO_SUCCESS);
        }
        ASSERT_EQ(h.set(CRYPTO_CMD_MODE, mode), CRYPTO_SUCCESS);
        ASSERT_EQ(h.set(CRYPTO_CMD_FUNCTION, function), CRYPTO_SUCCESS);
    }

    // Gives the raw cipher output for whole blocks, the reference against which the counter and
    // hash tests build their expected values.
    Bytes ecbEncrypt(const Bytes& key, const Bytes& data) {
        Handle h("aes");
        prepareCipher(h, key, CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT);
        return h.run(data);
    }

    Bytes key_store;
};

// A fixed pattern that starts 5, 36, 67; since 31 is odd, it repeats only after 256 bytes.
Bytes sample(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<unsigned char>(i * 31 + 5);
    }
    return b;
}

TEST_F(Modes, SplitCallsEqualOneCall) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t segment;  // 0: default
        std::vector<size_t> parts;
    };
    // ECB and CBC parts are whole blocks and CFB parts whole segments, because those modes keep no
    // partial state. The keystream modes get odd sizes: after 5 bytes 11 are left over, the next
    // part uses them up, 3 more leave 13, and the last 29 take those 13 and one full block.
    const Case cases[] = {
        {"ECB", CRYPTO_MODE_ECB, 0, {16, 48, 16}},
        {"CBC", CRYPTO_MODE_CBC, 0, {16, 16, 48}},
        {"CFB8", CRYPTO_MODE_CFB, 0, {5, 11, 1, 30}},
        {"CFB128", CRYPTO_MODE_CFB, 16, {16, 32, 32}},
        {"CFB4", CRYPTO_MODE_CFB, 4, {8, 12, 20}},
        {"OFB", CRYPTO_MODE_OFB, 0, {5, 11, 3, 29}},
        {"CTR", CRYPTO_MODE_CTR, 0, {5, 11, 3, 29}},
        {"OLDCTR", CRYPTO_MODE_OLDCTR, 0, {5, 11, 3, 29}},
        {"RAZ", CRYPTO_MODE_RAZ, 0, {5, 11, 3, 29}},
    };
    for (const char* algorithm : {"aes", "aesgeneric"}) {
        for (const Case& c : cases) {
            for (int32_t function : {CRYPTO_FUNCTION_ENCRYPT, CRYPTO_FUNCTION_DECRYPT}) {
                SCOPED_TRACE(std::string(algorithm) + " " + c.name + " function " +
                             std::to_string(function));
                const size_t total = std::accumulate(c.parts.begin(), c.parts.end(), size_t(0));
                const Bytes data = sample(total);
                // Two handles are needed because every call advances the IV buffer of its handle.
                Handle whole(algorithm), split(algorithm);
                prepare(whole, c.mode, function);
                prepare(split, c.mode, function);
                // Must follow prepare, since selecting the mode resets the segment length.
                if (c.segment != 0) {
                    ASSERT_EQ(whole.set(CRYPTO_CMD_SEGMENT_LENGTH, c.segment), CRYPTO_SUCCESS);
                    ASSERT_EQ(split.set(CRYPTO_CMD_SEGMENT_LENGTH, c.segment), CRYPTO_SUCCESS);
                }
                const Bytes expected = whole.run(data);
                // The ECB and CBC totals are 80 bytes, so no padding is added and the sizes agree.
                ASSERT_EQ(expected.size(), total);
                Bytes joined;
                size_t at = 0;
                for (size_t part : c.parts) {
                    const Bytes piece = split.run(Bytes(data.begin() + long(at), data.begin() + long(at + part)));
                    joined.insert(joined.end(), piece.begin(), piece.end());
                    at += part;
                }
                EXPECT_EQ(toHex(joined), toHex(expected));
                // Without this, a mode that merely copied its input would pass the comparison
                // above.
                EXPECT_NE(toHex(expected), toHex(data));
            }
        }
    }
}

TEST_F(Modes, EveryModeDecryptsWhatItEncrypted) {
    for (const char* algorithm : {"aes", "aesgeneric", "des", "3des"}) {
        // Walks the modes by number, which requires the constants from ECB to OLDCTR to be
        // consecutive.
        for (int32_t mode = CRYPTO_MODE_ECB; mode <= CRYPTO_MODE_OLDCTR; ++mode) {
            SCOPED_TRACE(std::string(algorithm) + " mode " + std::to_string(mode));
            // Opened only to learn the block length, which sizes the IV and the data for each
            // cipher.
            Handle probe(algorithm);
            const size_t block = static_cast<size_t>(probe.getInt(CRYPTO_CMD_BLOCK_LENGTH));
            const Bytes iv(block, 0x3c);
            Handle enc(algorithm), dec(algorithm);
            for (Handle* h : {&enc, &dec}) {
                ASSERT_EQ(h->setKey(Bytes(size_t(h->getInt(CRYPTO_CMD_KEY_LENGTH)), 0x11)), CRYPTO_SUCCESS);
                ASSERT_EQ(h->setIv(iv), CRYPTO_SUCCESS);
                int32_t length = 0;
                // Every mode gets the key store and seed, though only RAZ uses them, so that the
                // loop needs no special case.
                ASSERT_EQ(CryptoControl(h->state, CRYPTO_SET, CRYPTO_CMD_KEY_STORE, key_store.data(), &length),
                          CRYPTO_SUCCESS);
                ASSERT_EQ(h->setBytes(CRYPTO_CMD_SEED, Bytes(16, 0x42)), CRYPTO_SUCCESS);
                ASSERT_EQ(h->set(CRYPTO_CMD_MODE, mode), CRYPTO_SUCCESS);
            }
            // Only dec sets a function; enc relies on a new handle encrypting by default.
            ASSERT_EQ(dec.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_DECRYPT), CRYPTO_SUCCESS);
            // Five whole blocks keep ECB and CBC free of padding, so the decrypted text has the
            // length of the input.
            const Bytes data = sample(block * 5);
            const Bytes cipher = enc.run(data);
            EXPECT_NE(cipher, data);
            EXPECT_EQ(toHex(dec.run(cipher)), toHex(data));
        }
    }
}

TEST_F(Modes, CbcPadsToWholeBlocksWithZeros) {
    for (const char* algorithm : {"aes", "aesgeneric"}) {
        SCOPED_TRACE(algorithm);
        const Bytes data = sample(20);
        Handle enc(algorithm), dec(algorithm);
        prepare(enc, CRYPTO_MODE_CBC, CRYPTO_FUNCTION_ENCRYPT);
        prepare(dec, CRYPTO_MODE_CBC, CRYPTO_FUNCTION_DECRYPT);
        const Bytes cipher = enc.run(data);
        // 20 bytes fill one block and 4 bytes of a second, so the output grows to 32.
        ASSERT_EQ(cipher.size(), 32u);
        Bytes padded = data;
        padded.resize(32, 0);
        // The padding is not removed on decryption: the 12 zero bytes come back with the data.
        EXPECT_EQ(toHex(dec.run(cipher)), toHex(padded));
        // The IV buffer carries the last ciphertext block.
        EXPECT_EQ(toHex(enc.iv()), toHex(Bytes(cipher.begin() + 16, cipher.end())));
        // Decryption, too, must leave the last ciphertext block as the chaining value, not the
        // last plaintext block.
        EXPECT_EQ(toHex(dec.iv()), toHex(Bytes(cipher.begin() + 16, cipher.end())));
    }
}

TEST_F(Modes, CounterBlocksCarryAndWrap) {
    struct Case {
        const char* iv;
        const char* next;  // counter of the second keystream block
    };
    // The cases carry over one byte, over two bytes, and around the whole block.
    const Case cases[] = {
        {"000000000000000000000000000000ff", "00000000000000000000000000000100"},
        {"0000000000000000000000000000ffff", "00000000000000000000000000010000"},
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iv);
        Handle h("aes");
        prepare(h, CRYPTO_MODE_CTR, CRYPTO_FUNCTION_ENCRYPT, hex(c.iv));
        // Encrypting zeros exposes the keystream itself, here two blocks of it.
        const Bytes keystream = h.run(Bytes(32, 0));
        Bytes expected = ecbEncrypt(kKey, hex(c.iv));
        const Bytes second = ecbEncrypt(kKey, hex(c.next));
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(toHex(keystream), toHex(expected));
    }
}

TEST_F(Modes, OldCounterIncrementsTheFirstByteFirst) {
    // With the identity cipher the keystream is the incremented block itself.
    Handle h("identity");
    // The first ff overflows to 00 and carries into byte 1, giving 00 01; the next block adds one
    // to byte 0, giving 01 01. The fe near the end stays as it is, which shows that counting does
    // not start from the last byte.
    prepare(h, CRYPTO_MODE_OLDCTR, CRYPTO_FUNCTION_ENCRYPT, hex("ff00000000000000000000000000fe00"));
    EXPECT_EQ(toHex(h.run(Bytes(32, 0))),
              "0001000000000000000000000000fe00"
              "0101000000000000000000000000fe00");
}

TEST_F(Modes, CfbCallsTheCipherOncePerSegment) {
    struct Case {
        int32_t segment;
        size_t length;
        int calls;
    };
    // The expected count is the length divided by the segment, rounded up: 20 bytes in 16-byte
    // segments take 2 calls. Segment 0 keeps the default of one byte, so 16 bytes take 16 calls.
    const Case cases[] = {{0, 16, 16}, {1, 7, 7}, {16, 32, 2}, {8, 32, 4}, {16, 20, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        Handle h("aesgeneric");
        prepare(h, CRYPTO_MODE_CFB, CRYPTO_FUNCTION_ENCRYPT);
        if (c.segment != 0) {
            ASSERT_EQ(h.set(CRYPTO_CMD_SEGMENT_LENGTH, c.segment), CRYPTO_SUCCESS);
        }
        // The counter is global, so calls from preparation and from earlier cases are dropped
        // here.
        encrypt_calls = 0;
        EXPECT_EQ(h.run(sample(c.length)).size(), c.length);
        EXPECT_EQ(encrypt_calls, c.calls);
    }
}

TEST_F(Modes, RazDrawsTheSameKeyStoreBytesForTheSameSeed) {
    Handle a("aes"), b("aes"), other("aes");
    prepare(a, CRYPTO_MODE_RAZ, CRYPTO_FUNCTION_ENCRYPT);
    prepare(b, CRYPTO_MODE_RAZ, CRYPTO_FUNCTION_ENCRYPT);
    // No IV is set on this handle, which does not matter: selecting RAZ overwrites the IV buffer
    // with drawn bytes.
    ASSERT_EQ(other.setKey(kKey), CRYPTO_SUCCESS);
    int32_t length = 0;
    ASSERT_EQ(CryptoControl(other.state, CRYPTO_SET, CRYPTO_CMD_KEY_STORE, key_store.data(), &length),
              CRYPTO_SUCCESS);
    // Differs from the seed in prepare only in its first byte.
    ASSERT_EQ(other.setBytes(CRYPTO_CMD_SEED, hex("ff02030405060708090a0b0c0d0e0f10")), CRYPTO_SUCCESS);
    ASSERT_EQ(other.set(CRYPTO_CMD_MODE, CRYPTO_MODE_RAZ), CRYPTO_SUCCESS);
    const Bytes data = sample(64);
    const Bytes first = a.run(data);
    EXPECT_EQ(first, b.run(data));
    EXPECT_NE(first, other.run(data));
}

TEST_F(Modes, RazNeedsAKeyStore) {
    Handle h("aes");
    ASSERT_EQ(h.setKey(kKey), CRYPTO_SUCCESS);
    // With no store to draw from, the selection fails before it changes anything, so the handle
    // stays in ECB.
    EXPECT_EQ(h.set(CRYPTO_CMD_MODE, CRYPTO_MODE_RAZ), CRYPTO_SET_FAILED);
    EXPECT_EQ(h.getInt(CRYPTO_CMD_MODE), CRYPTO_MODE_ECB);
}

TEST_F(Modes, BlockCipherMacCoversTheLengthFieldOnlyInAPartialBlock) {
    const Bytes data = sample(20);
    // Serves as the reference: the MAC of a message is the last block of its CBC encryption under
    // a zero IV, once the padding has been added by hand.
    Handle cbc("aes");
    prepareCipher(cbc, kKey, CRYPTO_MODE_CBC, CRYPTO_FUNCTION_ENCRYPT);
    struct Case {
        size_t length;
        Bytes blocks;  // what CBC over a zero IV must see
    };
    Bytes two(data.begin(), data.begin() + 16);
    Bytes last = Bytes(data.begin() + 16, data.end());
    // The 4 remaining data bytes are filled with FF up to 12, and the length 20 follows as four
    // little-endian bytes. The field fits because 4 + 4 is less than 16.
    last.resize(12, 0xFF);
    for (unsigned char b : {20, 0, 0, 0}) {
        last.push_back(b);
    }
    two.insert(two.end(), last.begin(), last.end());
    Bytes thirteen(data.begin(), data.begin() + 13);
    thirteen.resize(16, 0xFF);  // r + 4 >= B: the length field stays out
    // The 16-byte case has no partial block, so it gets neither filling nor a length field.
    const Case cases[] = {
        {16, Bytes(data.begin(), data.begin() + 16)},
        {20, two},
        {13, thirteen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Handle mac("aes");
        prepareCipher(mac, kKey, CRYPTO_MODE_CBC, CRYPTO_FUNCTION_MAC);
        Result data_call = mac.transform(Bytes(data.begin(), data.begin() + long(c.length)));
        EXPECT_EQ(data_call.status, CRYPTO_SUCCESS);
        EXPECT_TRUE(data_call.null_output);
        // A call without data ends the message and returns the tag.
        const Bytes tag = mac.run({});
        // The reference handle is shared by all cases and still holds the chaining value of the
        // previous one.
        ASSERT_EQ(cbc.setIv(Bytes(16, 0)), CRYPTO_SUCCESS);
        const Bytes chained = cbc.run(c.blocks);
        EXPECT_EQ(toHex(tag), toHex(Bytes(chained.end() - 16, chained.end())));
        // The finishing call cleared the chaining value.
        EXPECT_EQ(toHex(mac.iv()), toHex(Bytes(16, 0)));
    }
}

TEST_F(Modes, BlockCipherHashKeysTheCipherWithEachPaddedChunk) {
    struct Case {
        Bytes input;
        Bytes chunk;  // the single padded chunk
    };
    // Three data bytes, nine of FF and the length 3 in little-endian order make up one 16-byte
    // chunk, the size of the key.
    Bytes abc_chunk = text("abc");
    abc_chunk.resize(12, 0xFF);
    for (unsigned char b : {3, 0, 0, 0}) {
        abc_chunk.push_back(b);
    }
    // Even empty input yields a chunk: twelve bytes of FF and a length field of zero.
    Bytes empty_chunk(12, 0xFF);
    empty_chunk.resize(16, 0);
    const Case cases[] = {{text("abc"), abc_chunk}, {{}, empty_chunk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.input));
        Handle h("aes");
        ASSERT_EQ(h.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_HASH), CRYPTO_SUCCESS);
        // Selecting the hash function also moves the handle to CBC, with no mode command from the
        // caller.
        EXPECT_EQ(h.getInt(CRYPTO_CMD_MODE), CRYPTO_MODE_CBC);
        // No key is set beforehand, because the hash keys the cipher from its own input.
        const Bytes digest = h.run(c.input);
        // H = IV xor E_chunk(IV), IV all zero.
        EXPECT_EQ(toHex(digest), toHex(ecbEncrypt(c.chunk, Bytes(16, 0))));
        EXPECT_EQ(toHex(h.run(c.input)), toHex(digest)) << "each call starts from the IV";
    }
}

}  // namespace
}  // namespace crlibtest
