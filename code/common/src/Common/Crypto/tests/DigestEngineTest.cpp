/*
 * Compares digests, HMACs and derived keys with published values, and the step-by-step calls with
 * the one-shot ones. Test strings go in as raw bytes, and results come back as lower-case hex to
 * match the expected text. Within one engine a digest run and an HMAC run are separate states:
 * each needs its Init before Update and Final, and both may be open at once. setKey feeds the HMAC
 * calls, while generateKey takes its password as an argument and leaves that key as it was.
 */
#include "Crypto/CryptoException.h"
#include "Crypto/DigestEngine.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Crypto::DigestEngine;
using Utilities::Binary;

namespace {

// Returns a view into the string, so the string must outlive the call that uses the pointer. With
// a literal argument the temporary lasts until the end of the full expression, which is enough for
// a direct call.
const unsigned char* bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

int size(const std::string& text)
{
    return static_cast<int>(text.size());
}

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

// Takes the characters as they are, zero bytes included. The Binary constructor that takes a
// std::string reads hex instead, so raw("Jefe") and Binary(std::string) are not interchangeable.
Binary raw(const std::string& text)
{
    return Binary(bytes(text), static_cast<unsigned int>(text.size()));
}

std::string hexOf(const Binary& value)
{
    std::string text = value.toHexString(0);
    // The expected values are written in lower case, so the comparison must not depend on the case
    // that toHexString uses. The cast to unsigned char is needed because tolower is undefined for
    // negative values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// FIPS 180-4, RFC 1321 and the RIPEMD-160 reference vectors.
TEST(DigestEngineDigest, PublishedVectors)
{
    struct Case {
        DigestEngine::Algorithm algorithm;
        std::string message;
        std::string digest;
    };
    // 56 bytes, which no longer fit one 64-byte SHA-256 block together with the padding byte and
    // the 8-byte length, so a second block is processed.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::vector<Case> cases = {
        {DigestEngine::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestEngine::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestEngine::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {DigestEngine::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestEngine::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestEngine::Ripemd160, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {DigestEngine::Sha224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {DigestEngine::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestEngine::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestEngine::Sha256, twoBlocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {DigestEngine::Sha384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {DigestEngine::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
        {DigestEngine::Null, "abc", ""},
        {DigestEngine::Null, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.algorithm) + " \"" + c.message + "\"");
        auto engine = DigestEngine::create(c.algorithm);
        // The Null algorithm is expected to give an empty digest without raising, unlike its HMAC.
        EXPECT_EQ(hexOf(engine->digest(bytes(c.message), size(c.message))), c.digest);
    }
}

TEST(DigestEngineDigest, StepsOverPiecesEqualOneShotAndEngineIsReusable)
{
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (auto algorithm : {DigestEngine::Md5, DigestEngine::Sha1, DigestEngine::Sha256, DigestEngine::Sha512}) {
        SCOPED_TRACE(algorithm);
        auto engine = DigestEngine::create(algorithm);
        // The one-shot result is the reference for the stepped run and for the repeat at the end.
        const Binary whole = engine->digest(bytes(message), size(message));
        engine->digestInit();
        size_t at = 0;
        // The pieces add up to the 56 bytes of the message, starting with an empty update that
        // must leave the state unchanged. A different message needs a matching list, or the last
        // update would read past its end or stop short.
        for (size_t piece : {0u, 1u, 2u, 13u, 40u}) {
            engine->digestUpdate(bytes(message) + at, static_cast<int>(piece));
            at += piece;
        }
        EXPECT_EQ(engine->digestFinal(), whole);
        // A finished run must leave nothing behind that changes the next digest.
        EXPECT_EQ(engine->digest(bytes(message), size(message)), whole);
    }
}

TEST(DigestEngineDigest, StepsOutsideARunRaiseInsteadOfCrashing)
{
    auto engine = DigestEngine::create(DigestEngine::Sha256);
    // No digestInit has been called yet, so both steps must raise rather than work on a missing
    // context.
    EXPECT_THROW(engine->digestUpdate(bytes("abc"), 3), Crypto::CryptoException);
    EXPECT_THROW(engine->digestFinal(), Crypto::CryptoException);
    engine->digestInit();
    engine->digestUpdate(bytes("abc"), 3);
    engine->digestFinal();
    // The run is spent after its Final.
    EXPECT_THROW(engine->digestUpdate(bytes("abc"), 3), Crypto::CryptoException);
    EXPECT_THROW(engine->digestFinal(), Crypto::CryptoException);
}

TEST(DigestEngineCreate, NumbersNamingNoDigestAreRefused)
{
    // 2 and 4 are checked as gaps inside the numbering, the others as values outside it; a simple
    // range check would let the gaps through.
    for (int number : {2, 4, 10, -1, 255}) {
        SCOPED_TRACE(number);
        EXPECT_THROW(DigestEngine::create(static_cast<DigestEngine::Algorithm>(number)),
                     Poco::InvalidArgumentException);
    }
}

TEST(DigestEngineInput, NegativeLengthOrMissingDataIsRefused)
{
    auto engine = DigestEngine::create(DigestEngine::Sha1);
    // The run is opened first so that the refusals come from the arguments and not from a missing
    // Init, which raises a CryptoException instead.
    engine->digestInit();
    EXPECT_THROW(engine->digestUpdate(bytes("abc"), -1), Poco::InvalidArgumentException);
    EXPECT_THROW(engine->digestUpdate(nullptr, 3), Poco::InvalidArgumentException);
    EXPECT_THROW(engine->hmac(nullptr, 3), Poco::InvalidArgumentException);
    // Null data with length 0 counts as the empty message, so the result is the SHA-1 value of an
    // empty string.
    EXPECT_EQ(hexOf(engine->digest(nullptr, 0)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// RFC 2202 (MD5, SHA-1), RFC 2286 (RIPEMD-160), RFC 4231 cases 1 to 4, 6 and 7 (SHA-2).
TEST(DigestEngineHmac, PublishedVectorsInStepAndOneShotForm)
{
    struct Case {
        DigestEngine::Algorithm algorithm;
        std::string key;
        std::string data;
        std::string mac;
    };
    // The key is the 25 bytes 0x01 to 0x19, built in a loop because they are not printable.
    std::string key4;
    for (char c = 1; c <= 25; ++c)
        key4 += c;
    const std::string jefe = "what do ya want for nothing?";
    // 131 bytes exceed the block size of every SHA-2 digest used here, 64 or 128 bytes, so HMAC
    // must hash the key before using it.
    const std::string big = repeat('\xaa', 131);
    const std::string case6 = "Test Using Larger Than Block-Size Key - Hash Key First";
    const std::string case7 = "This is a test using a larger than block-size key and a larger than block-size data. "
                              "The key needs to be hashed before being used by the HMAC algorithm.";
    const std::vector<Case> cases = {
        {DigestEngine::Md5, repeat('\x0b', 16), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {DigestEngine::Md5, "Jefe", jefe, "750c783e6ab0b503eaa86e310a5db738"},
        {DigestEngine::Sha1, repeat('\x0b', 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {DigestEngine::Sha1, "Jefe", jefe, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {DigestEngine::Ripemd160, repeat('\x0b', 20), "Hi There", "24cb4bd67d20fc1a5d2ed7732dcc39377f0a5668"},
        {DigestEngine::Ripemd160, "Jefe", jefe, "dda6c0213a485a9e24f4742064a7f033b43c4069"},

        {DigestEngine::Sha224, repeat('\x0b', 20), "Hi There",
         "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
        {DigestEngine::Sha256, repeat('\x0b', 20), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {DigestEngine::Sha384, repeat('\x0b', 20), "Hi There",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
        {DigestEngine::Sha512, repeat('\x0b', 20), "Hi There",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4"
         "be9d914eeb61f1702e696c203a126854"},

        {DigestEngine::Sha224, "Jefe", jefe, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
        {DigestEngine::Sha256, "Jefe", jefe, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {DigestEngine::Sha384, "Jefe", jefe,
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        {DigestEngine::Sha512, "Jefe", jefe,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
         "caeab1a34d4a6b4b636e070a38bce737"},

        {DigestEngine::Sha224, repeat('\xaa', 20), repeat('\xdd', 50),
         "7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea"},
        {DigestEngine::Sha256, repeat('\xaa', 20), repeat('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {DigestEngine::Sha384, repeat('\xaa', 20), repeat('\xdd', 50),
         "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27"},
        {DigestEngine::Sha512, repeat('\xaa', 20), repeat('\xdd', 50),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807"
         "b946a337bee8942674278859e13292fb"},

        {DigestEngine::Sha224, key4, repeat('\xcd', 50), "6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a"},
        {DigestEngine::Sha256, key4, repeat('\xcd', 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {DigestEngine::Sha384, key4, repeat('\xcd', 50),
         "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb"},
        {DigestEngine::Sha512, key4, repeat('\xcd', 50),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063"
         "a5f19741120c4f2de2adebeb10a298dd"},

        {DigestEngine::Sha224, big, case6, "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e"},
        {DigestEngine::Sha256, big, case6, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {DigestEngine::Sha384, big, case6,
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
        {DigestEngine::Sha512, big, case6,
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e52"
         "95e64f73f63f0aec8b915a985d786598"},

        {DigestEngine::Sha224, big, case7, "3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1"},
        {DigestEngine::Sha256, big, case7, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {DigestEngine::Sha384, big, case7,
         "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e"},
        {DigestEngine::Sha512, big, case7,
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15"
         "134676fb6de0446065c97440fa8c6a58"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.algorithm) + " key of " + std::to_string(c.key.size()) + " data of " +
                     std::to_string(c.data.size()));
        auto engine = DigestEngine::create(c.algorithm);
        // The key has to be set before hmacInit, because the run uses the key present at that
        // moment.
        engine->setKey(raw(c.key));
        EXPECT_EQ(hexOf(engine->hmac(bytes(c.data), size(c.data))), c.mac);

        engine->hmacInit();
        // Splits the data into two updates: the 28-byte text goes in as 14 and 14. The second
        // length is the remainder, so an odd size loses no byte.
        const size_t half = c.data.size() / 2;
        engine->hmacUpdate(bytes(c.data), static_cast<int>(half));
        engine->hmacUpdate(bytes(c.data) + half, static_cast<int>(c.data.size() - half));
        // The same engine gives the MAC in both forms, which also shows that the one-shot call did
        // not use up the key.
        EXPECT_EQ(hexOf(engine->hmacFinal()), c.mac);
    }
}

TEST(DigestEngineHmac, EmptyKeyWorksInBothForms)
{
    struct Case {
        DigestEngine::Algorithm algorithm;
        std::string mac;
    };
    // HMAC of the empty message under the empty key.
    const std::vector<Case> cases = {
        {DigestEngine::Md5, "74e6f7298a9c2d168935f58c001bad88"},
        {DigestEngine::Sha1, "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {DigestEngine::Ripemd160, "44d86b658a3e7cbc1a2010848b53e35c917720ca"},
        {DigestEngine::Sha256, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        auto engine = DigestEngine::create(c.algorithm);
        // A new digest engine starts with an empty key, while a new cipher engine starts with a
        // random one.
        EXPECT_EQ(engine->key().length(), 0u);
        // Null data is valid with length 0, and the empty key must not be taken for a missing one.
        EXPECT_EQ(hexOf(engine->hmac(nullptr, 0)), c.mac);
        engine->hmacInit();
        engine->hmacUpdate(nullptr, 0);
        EXPECT_EQ(hexOf(engine->hmacFinal()), c.mac);
        // Setting an empty key explicitly must act like never having set one.
        engine->setKey(Binary());
        EXPECT_EQ(hexOf(engine->hmac(nullptr, 0)), c.mac);
    }
}

TEST(DigestEngineHmac, RunKeepsTheKeyItStartedWithAndInterleavesWithDigest)
{
    const std::string data = "what do ya want for nothing?";
    auto engine = DigestEngine::create(DigestEngine::Sha256);
    engine->setKey(raw("Jefe"));
    engine->hmacInit();
    // The open run must go on with "Jefe"; the new key applies to the one-shot call and to the
    // next hmacInit.
    engine->setKey(raw("another key"));
    // Opens a digest run while the HMAC run is unfinished. The updates below are interleaved, so a
    // shared context would spoil both results.
    engine->digestInit();
    engine->hmacUpdate(bytes(data), size(data));
    engine->digestUpdate(bytes("abc"), 3);
    // The one-shot form leaves the running step context alone.
    const Binary other = engine->hmac(bytes(data), size(data));
    // This is the published MAC for the key "Jefe", which proves that neither the later setKey nor
    // the one-shot call reached the open run.
    EXPECT_EQ(hexOf(engine->hmacFinal()), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hexOf(engine->digestFinal()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Other data under the same key must give another MAC, so the one-shot form does not return a
    // stored value.
    EXPECT_NE(other, engine->hmac(bytes("x"), 1));
    engine->hmacInit();
    engine->hmacUpdate(bytes(data), size(data));
    // The new run takes up "another key" and therefore agrees with the one-shot result made while
    // the first run was open.
    EXPECT_EQ(engine->hmacFinal(), other);
}

TEST(DigestEngineHmac, NullDigestAndStepsOutsideARunRaise)
{
    auto null = DigestEngine::create(DigestEngine::Null);
    null->setKey(raw("key"));
    // Setting a key on the Null engine is accepted; the refusal comes when an HMAC is computed or
    // started.
    EXPECT_THROW(null->hmac(bytes("abc"), 3), Crypto::CryptoException);
    EXPECT_THROW(null->hmacInit(), Crypto::CryptoException);

    auto engine = DigestEngine::create(DigestEngine::Sha1);
    // Each step is tried without hmacInit, which must raise just as the digest steps do.
    EXPECT_THROW(engine->hmacUpdate(bytes("abc"), 3), Crypto::CryptoException);
    EXPECT_THROW(engine->hmacFinal(), Crypto::CryptoException);
}

// RFC 6070 (PBKDF2-HMAC-SHA1) and RFC 7914 section 11 (PBKDF2-HMAC-SHA256).
TEST(DigestEngineGenerateKey, PublishedVectors)
{
    struct Case {
        DigestEngine::Algorithm algorithm;
        std::string password;
        std::string salt;
        int iterations;
        std::string key;
    };
    // The entry with embedded zeros passes explicit lengths, 9 and 5, because a std::string made
    // from the bare literal would end at the first zero and hold just "pass" and "sa".
    const std::vector<Case> cases = {
        {DigestEngine::Sha1, "password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {DigestEngine::Sha1, "password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {DigestEngine::Sha1, "password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {DigestEngine::Sha1, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {DigestEngine::Sha1, std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
         "56fa6aa75548099dcc37d7f03425e0c3"},
        {DigestEngine::Sha256, "passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef31"
         "7c71b845b1e30bd509112041d3a19783"},
        {DigestEngine::Sha256, "Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b317"
         "6a272bdebba1d078478f62b397f33c8d"},
        // Empty password and salt (value from Python's hashlib).
        {DigestEngine::Sha256, "", "", 1, "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password + " / " + std::to_string(c.iterations));
        auto engine = DigestEngine::create(c.algorithm);
        // The output length follows from the expected hex: 40 digits ask for 20 bytes, one SHA-1
        // block. 50 digits ask for 25, which needs a second block cut to 5 bytes, and 32 ask for
        // 16, a shortened first block.
        const int length = static_cast<int>(c.key.size() / 2);
        // No setKey comes before this, since the password is handed over directly.
        EXPECT_EQ(hexOf(engine->generateKey(c.password, raw(c.salt), c.iterations, length)), c.key);
    }
}

TEST(DigestEngineGenerateKey, LongOutputStartsWithBlockOneAndLeavesEngineAlone)
{
    auto engine = DigestEngine::create(DigestEngine::Sha256);
    // This key is a marker: the derivation must neither use it nor replace it, as the last check
    // confirms.
    engine->setKey(raw("Jefe"));
    const Binary salt = raw("salt");
    // 96 bytes are three SHA-256 blocks of 32. With one iteration each block is a single HMAC,
    // which lets the first be recomputed by hand below.
    const Binary key96 = engine->generateKey("passwd", salt, 1, 96);
    ASSERT_EQ(key96.length(), 96u);
    // Block 1 is HMAC(password, salt || 00000001).
    auto blockOne = DigestEngine::create(DigestEngine::Sha256);
    blockOne->setKey(raw("passwd"));
    // The text is read as hex, so the eight digits become the four bytes 00 00 00 01, the
    // big-endian block index that PBKDF2 appends to the salt.
    const Binary input = salt + Binary(std::string("00000001"));
    EXPECT_EQ(key96.left(32), blockOne->hmac(input.data(), static_cast<int>(input.length())));
    // A second derivation must give the same bytes, so no state may carry over from the first.
    EXPECT_EQ(engine->generateKey("passwd", salt, 1, 96), key96);
    EXPECT_EQ(engine->key(), raw("Jefe"));
}

TEST(DigestEngineGenerateKey, BadArgumentsRaise)
{
    auto engine = DigestEngine::create(DigestEngine::Sha1);
    // A negative length is an argument error, while 0 is valid and yields an empty key.
    EXPECT_THROW(engine->generateKey("p", raw("salt"), 1, -1), Poco::InvalidArgumentException);
    EXPECT_EQ(engine->generateKey("p", raw("salt"), 1, 0).length(), 0u);
    // Zero iterations raise the crypto exception rather than the argument one, so callers that
    // tell the two apart depend on this difference.
    EXPECT_THROW(engine->generateKey("p", raw("salt"), 0, 20), Crypto::CryptoException);
    EXPECT_THROW(DigestEngine::create(DigestEngine::Null)->generateKey("p", raw("salt"), 1, 20),
                 Crypto::CryptoException);
}
