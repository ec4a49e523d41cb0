// The Zelk ciphers as registered algorithms: their rows, key checks, known answers and every
// mode of the library's transform.
#include "ZelkVectors.h"

#include "CryptoLibrary.h"
#include "ZelkPlugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using zelktest::Bytes;
using zelktest::randomBytes;
using zelktest::toHex;

// Drives the ciphers through library handles and compares the results with stored vectors, with
// the raw entry points and with one another. A Settings value describes one run; prepare() turns
// it into an open handle, transform() copies out and frees one result, and once() does both and
// closes the handle. Tests that need several transforms on one handle call prepare() and
// transform() themselves. The fixture initialises the plugins before each test and shuts them down
// after it, so handles must be closed within the test.
struct Settings {
    int mode;
    int function;
    Bytes key;
    Bytes iv;  // set after the mode when not empty
    int segment;  // 0: the mode's default
    Bytes keyStore;  // with seed, for RAZ
    Bytes seed;
};

class ZelkLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CryptoPluginInit(), 1); }
    void TearDown() override { EXPECT_EQ(CryptoPluginFini(), 1); }

    static int setInt(CryptoState* h, int command, int32_t value) {
        int32_t length = 4;
        return CryptoControl(h, CRYPTO_SET, command, &value, &length);
    }
    static int32_t getInt(CryptoState* h, int command) {
        // Starts at -1, so a failed read cannot pass for a real length.
        int32_t value = -1, length = 4;
        EXPECT_EQ(CryptoControl(h, CRYPTO_GET, command, &value, &length), 1);
        return value;
    }
    // Takes a copy, which gives the control call a writable buffer and leaves the caller's
    // settings unchanged.
    static int setBytes(CryptoState* h, int command, Bytes bytes) {
        int32_t length = static_cast<int32_t>(bytes.size());
        return CryptoControl(h, CRYPTO_SET, command, bytes.data(), &length);
    }

    // Opens a handle, applies the settings and runs one transform; the handle stays open.
    // The key store stays in s, which must outlive the handle.
    CryptoState* prepare(const std::string& name, Settings& s) {
        CryptoState* h = nullptr;
        EXPECT_EQ(CryptoOpen(&h, name.c_str()), 1) << name;
        // The expectation above does not stop the function, so a failed open has to leave here
        // before the handle is used.
        if (h == nullptr) {
            return nullptr;
        }
        // The key, and for RAZ the store and seed, go in before the mode, because selecting RAZ or
        // OLDCTR already produces keystream from them.
        EXPECT_EQ(setBytes(h, CRYPTO_CMD_KEY, s.key), 1);
        if (!s.keyStore.empty()) {
            // Stays at 8 whatever the size of the store, whose real size is sent by the next
            // command.
            int32_t length = 8;
            EXPECT_EQ(CryptoControl(h, CRYPTO_SET, CRYPTO_CMD_KEY_STORE, s.keyStore.data(), &length), 1);
            EXPECT_EQ(setInt(h, CRYPTO_CMD_KEY_STORE_SIZE, static_cast<int32_t>(s.keyStore.size())), 1);
            EXPECT_EQ(setBytes(h, CRYPTO_CMD_SEED, s.seed), 1);
        }
        EXPECT_EQ(setInt(h, CRYPTO_CMD_FUNCTION, s.function), 1);
        // For MAC and hash the mode in the settings is not sent, so its value there has no effect.
        if (s.function == CRYPTO_FUNCTION_ENCRYPT || s.function == CRYPTO_FUNCTION_DECRYPT) {
            EXPECT_EQ(setInt(h, CRYPTO_CMD_MODE, s.mode), 1);
        }
        if (!s.iv.empty()) {
            EXPECT_EQ(setBytes(h, CRYPTO_CMD_IV, s.iv), 1);
        }
        if (s.segment != 0) {
            EXPECT_EQ(setInt(h, CRYPTO_CMD_SEGMENT_LENGTH, s.segment), 1);
        }
        return h;
    }

    Bytes transform(CryptoState* h, const Bytes& data) {
        void* out = nullptr;
        int32_t outLength = 0;
        EXPECT_EQ(CryptoTransform(h, data.data(), static_cast<int32_t>(data.size()), &out, &outLength), 1);
        // A null output becomes an empty vector. The length counts only when there is a buffer.
        Bytes result(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + (out ? outLength : 0));
        // The library allocates the output and the caller frees it, after the bytes have been
        // copied.
        std::free(out);
        return result;
    }

    // Takes the settings by value: the copy holds the key store until the handle has been closed,
    // and callers can reuse their own.
    Bytes once(const std::string& name, Settings s, const Bytes& data) {
        CryptoState* h = prepare(name, s);
        if (h == nullptr) {
            return {};
        }
        Bytes result = transform(h, data);
        EXPECT_EQ(CryptoClose(h), 1);
        return result;
    }
};

struct Row {
    const char* name;
    uint32_t id;
    int32_t keyLength;
};
const Row kRows[] = {{"zelk", 4360, 16}, {"zelk2", 4357, 32}, {"zelk2fast", 4377, 32}};

TEST_F(ZelkLibrary, RegistryRowsAndKeyLengthChecks) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        CryptoState* h = nullptr;
        ASSERT_EQ(CryptoOpen(&h, row.name), 1);
        EXPECT_EQ(getInt(h, CRYPTO_CMD_KEY_LENGTH), row.keyLength);
        EXPECT_EQ(getInt(h, CRYPTO_CMD_BLOCK_LENGTH), 16);
        EXPECT_EQ(getInt(h, CRYPTO_CMD_OUTPUT_LENGTH), 16);
        unsigned id = 0;
        EXPECT_EQ(CryptoGetAlgID(row.name, &id), 1);
        EXPECT_EQ(id, row.id);
        char name[CRYPTO_ALG_NAME_SIZE] = {};
        EXPECT_EQ(CryptoGetAlgName(row.id, name), 1);
        EXPECT_STREQ(name, row.name);
        // For zelk this tries 15, 17, 32 and 8 bytes, so a key sized for zelk2 is refused as well.
        // The expected code is 19.
        for (int32_t length : {row.keyLength - 1, row.keyLength + 1, row.keyLength * 2, 8}) {
            EXPECT_EQ(setBytes(h, CRYPTO_CMD_KEY, Bytes(static_cast<std::size_t>(length), 7)), 19)
                << length;
        }
        // Sent to the same handle after four refusals, so a refused key must not leave it
        // unusable.
        EXPECT_EQ(setBytes(h, CRYPTO_CMD_KEY, Bytes(static_cast<std::size_t>(row.keyLength), 7)), 1);
        EXPECT_EQ(CryptoClose(h), 1);
    }
    char list[CRYPTO_ALG_LIST_SIZE] = {};
    ASSERT_EQ(CryptoAlgorithms(CRYPTO_SOURCE_STATIC, CRYPTO_KIND_BLOCK_CIPHER, list), 1);
    // The whole string is compared, so adding, removing or reordering a static block cipher
    // changes the expected value.
    EXPECT_STREQ(list, "zelk2fast,zelk2,aes256,aes,zelk,des,3des");
}

TEST_F(ZelkLibrary, KnownAnswersThroughHandles) {
    for (const auto& a : zelktest::loadKnownAnswers()) {
        SCOPED_TRACE("vectors line " + std::to_string(a.line));
        // Vectors for zelk2 are run through both of its registered implementations, which must
        // give the same answers.
        const std::vector<std::string> names =
            a.cipher == "zelk2" ? std::vector<std::string>{"zelk2fast", "zelk2"}
                                : std::vector<std::string>{"zelk"};
        for (const auto& name : names) {
            Settings s{a.mode == "CBC" ? CRYPTO_MODE_CBC : CRYPTO_MODE_ECB,
                       CRYPTO_FUNCTION_ENCRYPT, a.key, a.iv, 0, {}, {}};
            EXPECT_EQ(toHex(once(name, s, a.plain)), toHex(a.cipherText)) << name;
            // The same settings serve both directions because once() works on a copy.
            s.function = CRYPTO_FUNCTION_DECRYPT;
            EXPECT_EQ(toHex(once(name, s, a.cipherText)), toHex(a.plain)) << name;
        }
    }
}

// Keystream modes computed from the raw encrypt entry point.
Bytes rawKeystreamMode(const std::string& name, int mode, const Bytes& key, const Bytes& iv,
                       const Bytes& data) {
    CryptoContext ctx{};
    const bool zelk128 = name == "zelk";
    // The three ciphers share the same function signatures, so the choice is made by name alone. A
    // name other than "zelk" or "zelk2" selects the fast form.
    auto init = zelk128 ? zelk128_init : name == "zelk2" ? zelk2_init : Zelk2Fast_init;
    auto setkey = zelk128 ? zelk128_setkey : name == "zelk2" ? zelk2_setkey : Zelk2Fast_setkey;
    auto encrypt = zelk128 ? zelk128_encrypt : name == "zelk2" ? zelk2_encrypt : Zelk2Fast_encrypt;
    auto release = zelk128 ? zelk128_release : name == "zelk2" ? zelk2_release : Zelk2Fast_release;
    EXPECT_EQ(init(&ctx), 1);
    EXPECT_EQ(setkey(&ctx, key.data(), static_cast<int32_t>(key.size())), 1);
    Bytes out(data.size());
    uint8_t reg[16], ks[16];
    std::memcpy(reg, iv.data(), 16);
    for (std::size_t p = 0; p < data.size(); p += 16) {
        // Keystream modes run the cipher forwards for encryption and decryption alike, so no
        // decrypt function is needed.
        encrypt(&ctx, reg, ks);
        // For 1397 bytes there are 87 full blocks, 1392 bytes, and the last round uses just 5
        // bytes of keystream.
        const std::size_t n = std::min<std::size_t>(16, data.size() - p);
        for (std::size_t i = 0; i < n; ++i) {
            out[p + i] = data[p + i] ^ ks[i];
        }
        if (mode == CRYPTO_MODE_OFB) {
            std::memcpy(reg, ks, 16);
        } else if (mode == CRYPTO_MODE_CFB) {
            // Feeds back the ciphertext. n is below 16 only in the last round, after which the
            // register is not used again.
            std::memcpy(reg, out.data() + p, n);
        } else {  // CTR: big-endian increment over the whole block
            // The work is done in the condition: a byte that wraps to 0 passes the carry to the
            // one before it, so an ending of 00 ff becomes 01 00. A register full of ff wraps to
            // zero.
            for (int i = 15; i >= 0 && ++reg[i] == 0; --i) {
            }
        }
    }
    release(&ctx);
    return out;
}

TEST_F(ZelkLibrary, EveryModeRunsAndInverts) {
    std::mt19937 rng(53);
    for (const Row& row : kRows) {
        const Bytes key = randomBytes(rng, static_cast<std::size_t>(row.keyLength));
        const Bytes iv = randomBytes(rng, 16);
        const Bytes data = randomBytes(rng, 1408);
        // Ends 5 bytes into a block, for the modes that accept partial blocks. ECB, CBC and CFB128
        // get the full 1408 bytes, which are 88 blocks.
        const Bytes odd(data.begin(), data.begin() + 1397);
        struct ModeCase {
            const char* label;
            int mode;
            int segment;
            const Bytes* input;
            bool keyStore;
            int rawMode;  // 0 when only the round trip is checked
        };
        const ModeCase cases[] = {
            {"ECB", CRYPTO_MODE_ECB, 0, &data, false, 0},
            {"CBC", CRYPTO_MODE_CBC, 0, &data, false, 0},
            {"CFB8", CRYPTO_MODE_CFB, 0, &odd, false, 0},
            {"CFB128", CRYPTO_MODE_CFB, 16, &data, false, CRYPTO_MODE_CFB},
            {"OFB", CRYPTO_MODE_OFB, 0, &odd, false, CRYPTO_MODE_OFB},
            {"CTR", CRYPTO_MODE_CTR, 0, &odd, false, CRYPTO_MODE_CTR},
            {"OLDCTR", CRYPTO_MODE_OLDCTR, 0, &odd, false, 0},
            {"RAZ", CRYPTO_MODE_RAZ, 0, &odd, true, 0},
        };
        for (const ModeCase& c : cases) {
            SCOPED_TRACE(std::string(row.name) + " " + c.label);
            // OLDCTR and RAZ make their first keystream block when the mode is selected.
            const bool ivFromMode = c.mode == CRYPTO_MODE_RAZ || c.mode == CRYPTO_MODE_OLDCTR;
            // Braced initialisers are evaluated left to right, so the store is drawn before the
            // seed and the random sequence is the same on each run.
            Settings s{c.mode,
                       CRYPTO_FUNCTION_ENCRYPT,
                       key,
                       ivFromMode ? Bytes{} : iv,
                       c.segment,
                       c.keyStore ? randomBytes(rng, 4096) : Bytes{},
                       c.keyStore ? randomBytes(rng, 16) : Bytes{}};
            const Bytes encrypted = once(row.name, s, *c.input);
            // Output as long as the input shows that no padding was added. It is an assertion
            // because the code below indexes into the result.
            ASSERT_EQ(encrypted.size(), c.input->size());
            EXPECT_NE(encrypted, *c.input);
            if (c.rawMode != 0) {
                EXPECT_EQ(toHex(encrypted), toHex(rawKeystreamMode(row.name, c.rawMode, key, iv, *c.input)));
            }
            if (c.mode == CRYPTO_MODE_CBC) {
                // Chaining equals ECB of each block XOR the previous ciphertext.
                const Settings ecb{CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT, key, {}, 0, {}, {}};
                // Two blocks are enough: the first shows how the IV enters and the second how the
                // previous ciphertext does.
                Bytes chained(data.begin(), data.begin() + 32);
                for (int i = 0; i < 16; ++i) {
                    chained[i] ^= iv[i];
                    chained[16 + i] ^= encrypted[i];
                }
                const Bytes blocks = once(row.name, ecb, chained);
                EXPECT_EQ(toHex(blocks), toHex(Bytes(encrypted.begin(), encrypted.begin() + 32)));
            }
            // Keeps the same IV, store and seed, and a new handle is opened, so decryption starts
            // from the same state as encryption did.
            s.function = CRYPTO_FUNCTION_DECRYPT;
            EXPECT_EQ(toHex(once(row.name, s, encrypted)), toHex(*c.input));
        }
    }
}

TEST_F(ZelkLibrary, MacAndHashFunctionsRun) {
    std::mt19937 rng(59);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const Bytes key = randomBytes(rng, static_cast<std::size_t>(row.keyLength));
        const Bytes data = randomBytes(rng, 32);
        // A whole-block MAC input adds no length block: it is the last CBC block under a zero IV.
        const Settings cbc{CRYPTO_MODE_CBC, CRYPTO_FUNCTION_ENCRYPT, key, {}, 0, {}, {}};
        const Bytes chained = once(row.name, cbc, data);
        Settings mac{CRYPTO_MODE_ECB, CRYPTO_FUNCTION_MAC, key, {}, 0, {}, {}};
        // Two transforms are needed on one open handle, which once() cannot provide.
        CryptoState* h = prepare(row.name, mac);
        ASSERT_NE(h, nullptr);
        // Data passed to the MAC is absorbed without output. The tag comes from the later call
        // with null input and length 0.
        EXPECT_TRUE(transform(h, data).empty());
        void* out = nullptr;
        int32_t outLength = 0;
        ASSERT_EQ(CryptoTransform(h, nullptr, 0, &out, &outLength), 1);
        ASSERT_EQ(outLength, 16);
        // The input is two blocks, so bytes 16 to 31 of the CBC output are the last block.
        EXPECT_EQ(toHex(Bytes(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + 16)),
                  toHex(Bytes(chained.begin() + 16, chained.end())));
        std::free(out);
        EXPECT_EQ(CryptoClose(h), 1);

        const Settings hash{CRYPTO_MODE_ECB, CRYPTO_FUNCTION_HASH, key, {}, 0, {}, {}};
        // Unlike the MAC, the hash returns its 16 bytes from the single call that supplies the
        // data.
        const Bytes digest = once(row.name, hash, data);
        EXPECT_EQ(digest.size(), 16u);
        EXPECT_EQ(once(row.name, hash, data), digest);
        // Drops the last byte, so the hash must also take 31 bytes, which is not a whole number of
        // blocks, and give a different digest.
        EXPECT_NE(once(row.name, hash, Bytes(data.begin(), data.end() - 1)), digest);
    }
}

}  // namespace
