// Digests and HMAC through handles: published vectors, split calls, key handling.
#include "CrlibTestSupport.h"

namespace crlibtest {
namespace {

class Digests : public LibraryTest {};

// The digest is lowercase hexadecimal, to compare directly with toHex.
struct DigestVector {
    const char* algorithm;
    std::string message;
    const char* digest;
};

// Runs every vector twice on one handle, so a state not restarted after finishing would show up in
// the second result.
TEST_F(Digests, HashMatchesPublishedVectors) {
    // These 56 bytes leave no room for the 8-byte length in the same 64-byte block, so padding
    // spills into a second one.
    const std::string alphabet = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    std::string digits;
    // Eight rounds give the 80-byte RFC 1321 message, longer than one block.
    for (int i = 0; i < 8; ++i) {
        digits += "1234567890";
    }
    const DigestVector vectors[] = {
        // RFC 1321 appendix A.5
        {"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"md5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"md5", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"md5", digits, "57edf4a22be3c955ac49da2e2107b67a"},
        // FIPS 180-4 examples
        {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1", alphabet, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"sha1", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha256", alphabet, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"sha256", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const DigestVector& v : vectors) {
        SCOPED_TRACE(std::string(v.algorithm) + " of " + std::to_string(v.message.size()) + " bytes");
        Handle h(v.algorithm);
        ASSERT_EQ(h.open_status, CRYPTO_SUCCESS);
        EXPECT_EQ(h.getInt(CRYPTO_CMD_FUNCTION), CRYPTO_FUNCTION_HASH);
        std::vector<Bytes> parts;
        // An empty message is sent as no data call at all, because a zero-length transform call is
        // already the finishing call.
        if (!v.message.empty()) {
            parts.push_back(text(v.message));
        }
        EXPECT_EQ(toHex(h.finish(parts)), v.digest);
        // The handle begins afresh after a finishing call.
        EXPECT_EQ(toHex(h.finish(parts)), v.digest);
    }
}

// Compares one data call with several whose cuts do not line up with the block size.
TEST_F(Digests, SplitDataCallsEqualOneCall) {
    const Bytes message = text(std::string(200, 'x') + "tail");
    for (const char* algorithm : {"md5", "sha1", "sha256"}) {
        SCOPED_TRACE(algorithm);
        Handle whole(algorithm), split(algorithm);
        const Bytes expected = whole.finish({message});
        // The 204 bytes are cut into 1, 63 and 140: the first two pieces together fill exactly one
        // 64-byte block, and the third spans two more blocks with 12 bytes left over.
        EXPECT_EQ(split.finish({Bytes(message.begin(), message.begin() + 1),
                                Bytes(message.begin() + 1, message.begin() + 64),
                                Bytes(message.begin() + 64, message.end())}),
                  expected);
        // Both handles are used again here, so leftovers from the long message would spoil the
        // comparison.
        EXPECT_EQ(split.finish({text("a"), text("bc")}), whole.finish({text("abc")}));
    }
}

struct HmacVector {
    const char* algorithm;
    Bytes key;
    Bytes data;
    const char* mac;  // a prefix when the RFC truncates
};

// Pairs each digest with keys on both sides of the 64-byte block. The 80-byte and 131-byte keys
// take the path in setDigestKey that hashes the key first; the shorter ones are padded with zeros.
std::vector<HmacVector> hmacVectors() {
    const Bytes long_key(80, 0xaa), longer_key(131, 0xaa);
    const Bytes key25 = hex("0102030405060708090a0b0c0d0e0f10111213141516171819");
    const Bytes dd(50, 0xdd), cd(50, 0xcd);
    const Bytes hi = text("Hi There"), jefe = text("Jefe"), what = text("what do ya want for nothing?");
    const Bytes trunc = text("Test With Truncation");
    const Bytes large = text("Test Using Larger Than Block-Size Key - Hash Key First");
    const Bytes larger = text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data");
    const Bytes rfc4231_7 = text(
        "This is a test using a larger than block-size key and a larger than block-size data. "
        "The key needs to be hashed before being used by the HMAC algorithm.");
    return {
        // RFC 2202
        {"md5", Bytes(16, 0x0b), hi, "9294727a3638bb1c13f48ef8158bfc9d"},
        {"md5", jefe, what, "750c783e6ab0b503eaa86e310a5db738"},
        {"md5", Bytes(16, 0xaa), dd, "56be34521d144c88dbb8c733f0e8b3f6"},
        {"md5", key25, cd, "697eaf0aca3a3aea3a75164746ffaa79"},
        {"md5", Bytes(16, 0x0c), trunc, "56461ef2342edc00f9bab995690efd4c"},
        {"md5", long_key, large, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"md5", long_key, larger, "6f630fad67cda0ee1fb1f562db3aa53e"},
        {"sha1", Bytes(20, 0x0b), hi, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"sha1", jefe, what, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"sha1", Bytes(20, 0xaa), dd, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"sha1", key25, cd, "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {"sha1", Bytes(20, 0x0c), trunc, "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {"sha1", long_key, large, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"sha1", long_key, larger, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        // RFC 4231
        {"sha256", Bytes(20, 0x0b), hi, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"sha256", jefe, what, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"sha256", Bytes(20, 0xaa), dd, "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"sha256", key25, cd, "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"sha256", Bytes(20, 0x0c), trunc, "a3b6167473100ee06e0c796c2955552b"},
        {"sha256", longer_key, large, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"sha256", longer_key, rfc4231_7, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
}

// Covers key preparation and both HMAC passes against published results.
TEST_F(Digests, HmacMatchesRfc2202AndRfc4231) {
    for (const HmacVector& v : hmacVectors()) {
        SCOPED_TRACE(std::string(v.algorithm) + " key " + toHex(v.key).substr(0, 16) + " mac " + v.mac);
        Handle h(v.algorithm);
        // Selects HMAC for the transform calls, which otherwise compute a plain hash, the default
        // checked in the vector test above.
        ASSERT_EQ(h.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_MAC), CRYPTO_SUCCESS);
        ASSERT_EQ(h.setKey(v.key), CRYPTO_SUCCESS);
        // The key is set once, outside this loop, so the second round shows that it survives a
        // finishing call.
        for (int round = 0; round < 2; ++round) {  // one message per data call, then finish
            const std::string mac = toHex(h.finish({v.data}));
            // Compares only as many digits as the vector lists. The truncated RFC 4231 case gives
            // 32 digits, so the first 16 of the 32 result bytes are checked.
            EXPECT_EQ(mac.substr(0, std::string(v.mac).size()), v.mac) << "round " << round;
        }
    }
}

// An unset key is read as zero bytes by digestHmac, the same block that setDigestKey builds from a
// single zero byte.
TEST_F(Digests, HmacWithoutAKeyIsHmacWithTheEmptyKey) {
    // HMAC-SHA1 with an empty key over "abc", as python's hmac computes it.
    Handle unkeyed("sha1"), empty("sha1");
    for (Handle* h : {&unkeyed, &empty}) {
        ASSERT_EQ(h->set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_MAC), CRYPTO_SUCCESS);
    }
    ASSERT_EQ(empty.setKey({0}), CRYPTO_SUCCESS);  // one zero byte pads to the same block
    const Bytes mac = unkeyed.finish({text("abc")});
    EXPECT_EQ(toHex(mac), "9b4a918f398d74d3e367970aba3cbe54e4d2b5d9");
    // The fixed value above checks the unkeyed result; this ties the keyed handle to it.
    EXPECT_EQ(mac, empty.finish({text("abc")}));
}

// The finishing call reads its output length from the descriptor, which handles of one algorithm
// share. Setting 12 through one SHA-1 handle therefore shortens the other's result, while SHA-256
// keeps its 32.
TEST_F(Digests, OutputLengthIsSharedByTheAlgorithmsHandles) {
    Handle a("sha1"), b("sha1"), other("sha256");
    const Bytes full = a.finish({text("abc")});
    ASSERT_EQ(full.size(), 20u);
    ASSERT_EQ(a.set(CRYPTO_CMD_OUTPUT_LENGTH, 12), CRYPTO_SUCCESS);
    EXPECT_EQ(b.getInt(CRYPTO_CMD_OUTPUT_LENGTH), 12);
    EXPECT_EQ(other.getInt(CRYPTO_CMD_OUTPUT_LENGTH), 32);
    const Bytes truncated = b.finish({text("abc")});
    // A shorter output is the front of the full digest, not a different digest.
    EXPECT_EQ(toHex(truncated), toHex(Bytes(full.begin(), full.begin() + 12)));
    // Longer than the digest: the digest followed by zeros, nothing read past it.
    ASSERT_EQ(a.set(CRYPTO_CMD_OUTPUT_LENGTH, 40), CRYPTO_SUCCESS);
    Bytes padded = full;
    // Expected value: the 20 digest bytes followed by 20 zeros, which come from the buffer that is
    // cleared before finishing.
    padded.resize(40, 0);
    EXPECT_EQ(toHex(a.finish({text("abc")})), toHex(padded));
    // Zero, a negative value, one just past the limit and a very large one must all be refused.
    for (int32_t bad : {0, -1, 129, 1 << 30}) {
        EXPECT_EQ(a.set(CRYPTO_CMD_OUTPUT_LENGTH, bad), CRYPTO_SET_FAILED) << bad;
    }
    // Read through the other handle: the refused values left the shared length at 40.
    EXPECT_EQ(b.getInt(CRYPTO_CMD_OUTPUT_LENGTH), 40);
}

// Only a zero-length call produces a result, so a call with data must succeed and still report a
// null output. Both functions are tried because each has its own data path; the MAC case also runs
// without a key.
TEST_F(Digests, DataCallsHandOutNothing) {
    for (int32_t function : {CRYPTO_FUNCTION_HASH, CRYPTO_FUNCTION_MAC}) {
        Handle h("sha256");
        ASSERT_EQ(h.set(CRYPTO_CMD_FUNCTION, function), CRYPTO_SUCCESS);
        Result r = h.transform(text("data"));
        EXPECT_EQ(r.status, CRYPTO_SUCCESS);
        EXPECT_TRUE(r.null_output);
    }
}

}  // namespace
}  // namespace crlibtest
