// Published known-answer vectors for the standard block ciphers, through handles.
#include "CrlibTestSupport.h"
#include "TestCiphers.h"

namespace crlibtest {
namespace {

// Registers the extra test ciphers on top of the library set-up, which has to come first.
class BlockCipherVectors : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        registerTestCiphers();
    }
};

// One known answer, in hex. Spaces between blocks are for reading only, as each string goes
// through hex before use.
struct EcbVector {
    const char* algorithm;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

// FIPS-197 appendix C, FIPS 46-3's classic example, SP 800-67's triple-DES example.
const EcbVector kEcbVectors[] = {
    {"aes", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"aes", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"aes256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"aes", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"des", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"3des", "0123456789abcdef23456789abcdef01456789abcdef0123",
     "5468652071756663 6b2062726f776e20 666f78206a756d70",
     "a826fd8ce53b855f cce21c8112256fe6 68d5c05dd9b6b900"},
};

// Uses a new handle for each direction, so decryption cannot profit from state left by encryption.
// The 32-byte AES key appears under both aes and aes256 with the same ciphertext, which shows that
// the key length, not the name, selects the variant. The 3des row spans three blocks.
TEST_F(BlockCipherVectors, EcbEncryptsAndDecryptsPublishedVectors) {
    for (const EcbVector& v : kEcbVectors) {
        SCOPED_TRACE(std::string(v.algorithm) + " key " + v.key);
        Handle enc(v.algorithm);
        prepareCipher(enc, hex(v.key), CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT);
        // The expected text is parsed and printed again so that both sides have the same format;
        // comparing hex strings makes a failure readable.
        EXPECT_EQ(toHex(enc.run(hex(v.plaintext))), toHex(hex(v.ciphertext)));
        Handle dec(v.algorithm);
        prepareCipher(dec, hex(v.key), CRYPTO_MODE_ECB, CRYPTO_FUNCTION_DECRYPT);
        EXPECT_EQ(toHex(dec.run(hex(v.ciphertext))), toHex(hex(v.plaintext)));
    }
}

// SP 800-38A F.1 to F.5, AES-128.
const char* const kSp800Key = "2b7e151628aed2a6abf7158809cf4f3c";
// Four 16-byte blocks, 64 bytes in total; the mode rows use all of it or a prefix.
const char* const kSp800Plain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

// One mode's known answer for the shared key and plaintext.
struct ModeVector {
    const char* name;
    int32_t mode;
    int32_t segment;  // 0: the mode's default
    const char* iv;
    size_t length;    // bytes of the plaintext used
    const char* ciphertext;
};

// CFB appears twice: with the default segment of one byte, and with 16-byte segments. CFB128 and
// OFB agree in the first block because both XOR the plaintext with the encrypted IV, and part from
// the second block on, where their feedback differs. The 18-byte CFB8 row runs past one cipher
// block without filling a second.
const ModeVector kModeVectors[] = {
    {"ECB", CRYPTO_MODE_ECB, 0, "", 64,
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {"CBC", CRYPTO_MODE_CBC, 0, "000102030405060708090a0b0c0d0e0f", 64,
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"CFB8", CRYPTO_MODE_CFB, 0, "000102030405060708090a0b0c0d0e0f", 18,
     "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
    {"CFB128", CRYPTO_MODE_CFB, 16, "000102030405060708090a0b0c0d0e0f", 64,
     "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"OFB", CRYPTO_MODE_OFB, 0, "000102030405060708090a0b0c0d0e0f", 64,
     "3b3fd92eb72dad20333449f8e83cfb4a 7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc 304c6528f659c77866a510d9c1d6ae5e"},
    {"CTR", CRYPTO_MODE_CTR, 0, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", 64,
     "874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee"},
};

// Runs every mode row in both directions under two algorithm names, and both must reproduce the
// same published bytes.
TEST_F(BlockCipherVectors, AesModesMatchSp800_38a) {
    const Bytes all_plain = hex(kSp800Plain);
    for (const char* algorithm : {"aes", "aesgeneric"})
    for (const ModeVector& v : kModeVectors) {
        SCOPED_TRACE(std::string(algorithm) + " " + v.name);
        // Cuts the plaintext to the row's length, for example 18 of the 64 bytes for CFB8.
        const Bytes plain(all_plain.begin(), all_plain.begin() + static_cast<long>(v.length));
        const Bytes cipher = hex(v.ciphertext);
        for (int32_t function : {CRYPTO_FUNCTION_ENCRYPT, CRYPTO_FUNCTION_DECRYPT}) {
            Handle h(algorithm);
            prepareCipher(h, hex(kSp800Key), v.mode, function);
            // Skipped for rows with 0, so those also check the default segment length.
            if (v.segment != 0) {
                ASSERT_EQ(h.set(CRYPTO_CMD_SEGMENT_LENGTH, v.segment), CRYPTO_SUCCESS);
            }
            if (*v.iv != '\0') {
                ASSERT_EQ(h.setIv(hex(v.iv)), CRYPTO_SUCCESS);
            }
            const bool enc = function == CRYPTO_FUNCTION_ENCRYPT;
            EXPECT_EQ(toHex(h.run(enc ? plain : cipher)), toHex(enc ? cipher : plain))
                << (enc ? "encrypt" : "decrypt");
        }
    }
}

// Checks the short key forms by comparing ciphertexts rather than against fixed vectors.
TEST_F(BlockCipherVectors, TripleDesKeyingOptions) {
    const Bytes k1 = hex("0123456789abcdef"), k2 = hex("23456789abcdef01");
    const Bytes plain = hex("5468652071756663 6b2062726f776e20");
    // Encrypts the same two blocks each time, so results differ only through cipher and key.
    auto encrypt = [&](const char* name, const Bytes& key) {
        Handle h(name);
        prepareCipher(h, key, CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT);
        return h.run(plain);
    };
    Bytes two = k1;
    two.insert(two.end(), k2.begin(), k2.end());
    Bytes three = two;
    three.insert(three.end(), k1.begin(), k1.end());
    EXPECT_EQ(encrypt("3des", two), encrypt("3des", three)) << "16-byte key is key1,key2,key1";
    EXPECT_EQ(encrypt("3des", k1), encrypt("des", k1)) << "8-byte key is single DES";
    // Guards the checks above: they would also pass if the second key were ignored, but then this
    // output would equal single DES.
    EXPECT_NE(encrypt("3des", two), encrypt("des", k1));
}

// A refusal by the cipher's set-key entry must surface from CryptoControl as CRYPTO_SET_FAILED.
// The 3des lengths 14, 21 and 23 lie between the accepted 8, 16 and 24. The aes256 entry takes 24
// bytes because it shares aes_setkey, which does not look at the descriptor's key length. Zero and
// negative lengths must be refused too.
TEST_F(BlockCipherVectors, SetKeyRefusesLengthsTheCipherDoesNotTake) {
    struct Case {
        const char* algorithm;
        int32_t length;
        int32_t status;
    };
    const Case cases[] = {
        {"des", 7, CRYPTO_SET_FAILED},    {"des", 8, CRYPTO_SUCCESS},
        {"3des", 14, CRYPTO_SET_FAILED},  {"3des", 21, CRYPTO_SET_FAILED},
        {"3des", 23, CRYPTO_SET_FAILED},  {"3des", 16, CRYPTO_SUCCESS},
        {"aes", 15, CRYPTO_SET_FAILED},   {"aes", 20, CRYPTO_SET_FAILED},
        {"aes", 0, CRYPTO_SET_FAILED},    {"aes", -16, CRYPTO_SET_FAILED},
        {"aes256", 33, CRYPTO_SET_FAILED}, {"aes256", 24, CRYPTO_SUCCESS},
    };
    // Larger than the longest length tried, 33, so each positive length in the table describes
    // bytes that exist.
    const Bytes key(64, 0x5a);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.algorithm) + " " + std::to_string(c.length));
        Handle h(c.algorithm);
        int32_t length = c.length;
        // The control call takes non-const data, so each case gets its own copy of the key.
        Bytes copy = key;
        EXPECT_EQ(CryptoControl(h.state, CRYPTO_SET, CRYPTO_CMD_KEY, copy.data(), &length), c.status);
    }
}

// Without a key, the ciphers' keyed check fails and its CRYPTO_ALG_FUNCTION_ERROR must reach the
// caller unchanged. The 16-byte input is one AES block or two DES blocks, so its length is valid
// for all four and cannot be the cause.
TEST_F(BlockCipherVectors, UnkeyedCipherReportsEntryFailure) {
    for (const char* name : {"aes", "aes256", "des", "3des"}) {
        SCOPED_TRACE(name);
        Handle h(name);
        Result r = h.transform(Bytes(16, 0));
        EXPECT_EQ(r.status, CRYPTO_ALG_FUNCTION_ERROR);
    }
}

}  // namespace
}  // namespace crlibtest
