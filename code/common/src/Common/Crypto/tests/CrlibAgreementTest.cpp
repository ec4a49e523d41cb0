// The custom engines against the cipher library's own Zelk handles.
#include "CipherTestSupport.h"

#include "CryptoLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace CipherTest;

namespace {

// Owns one library handle set up for a single direction, so encryption and decryption each need
// their own object.
class CrlibCipher
{
public:
    // Uses EXPECT because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor. The control call takes a mutable pointer and the address of the length, hence
    // the const_cast and the local variable.
    CrlibCipher(const char* name, int mode, int function, const Binary& key, const Binary& iv)
    {
        EXPECT_EQ(CryptoOpen(&mHandle, name), CRYPTO_SUCCESS);
        set(CRYPTO_CMD_MODE, mode);
        set(CRYPTO_CMD_FUNCTION, function);
        int32_t length = static_cast<int32_t>(key.length());
        EXPECT_EQ(CryptoControl(mHandle, CRYPTO_SET, CRYPTO_CMD_KEY, const_cast<unsigned char*>(key.data()), &length),
                  CRYPTO_SUCCESS);
        // ECB passes an empty IV, and then no IV command is sent.
        if (iv.length() > 0) {
            length = static_cast<int32_t>(iv.length());
            EXPECT_EQ(CryptoControl(mHandle, CRYPTO_SET, CRYPTO_CMD_IV, const_cast<unsigned char*>(iv.data()), &length),
                      CRYPTO_SUCCESS);
        }
    }
    ~CrlibCipher() { CryptoClose(mHandle); }

    Binary transform(const Binary& data)
    {
        void* out = nullptr;
        int32_t outLength = 0;
        EXPECT_EQ(CryptoTransform(mHandle, data.data(), static_cast<int32_t>(data.length()), &out, &outLength),
                  CRYPTO_SUCCESS);
        Binary result(static_cast<unsigned char*>(out), static_cast<unsigned int>(outLength));
        // The library hands over a malloc-style buffer that the caller frees. The result is
        // returned after that, so it must hold its own copy of the bytes.
        std::free(out);
        return result;
    }

private:
    void set(int32_t command, int32_t value)
    {
        int32_t length = sizeof(value);
        EXPECT_EQ(CryptoControl(mHandle, CRYPTO_SET, command, &value, &length), CRYPTO_SUCCESS);
    }

    CryptoState* mHandle = nullptr;
};

// Adds 1 to 16 bytes, each holding the count: 15 bytes gain one of value 1, 17 gain 15, and 0 or
// 16 gain a full block of 16.
Binary pkcs7(const Binary& data)
{
    const unsigned int pad = 16 - data.length() % 16;
    return data + Binary(pad, static_cast<unsigned char>(pad));
}

class CrlibAgreement : public ::testing::Test
{
protected:
    // The plugin is started once before the first test of the suite and closed after the last, so
    // handles may exist only in between.
    static void SetUpTestSuite() { ASSERT_EQ(CryptoPluginInit(), CRYPTO_SUCCESS); }
    static void TearDownTestSuite() { CryptoPluginFini(); }
};

} // namespace

TEST_F(CrlibAgreement, CustomEnginesEqualLibraryCbcWithPkcs7Padding)
{
    struct Case {
        int number;
        const char* name;
        unsigned int key;
        int mode;
    };
    const std::vector<Case> cases = {
        {19, "zelk2fast", 32, CRYPTO_MODE_CBC},
        {18, "zelk2fast", 32, CRYPTO_MODE_ECB},
        {17, "zelk", 16, CRYPTO_MODE_CBC},
        {16, "zelk", 16, CRYPTO_MODE_ECB},
    };
    for (const auto& c : cases) {
        // The lengths lie on and around one block, where the padding count changes, and 1400
        // covers a long run.
        for (unsigned int length : {0u, 1u, 15u, 16u, 17u, 100u, 1400u}) {
            for (bool zeroIv : {true, false}) {
                SCOPED_TRACE(std::to_string(c.number) + " length " + std::to_string(length));
                const Binary key(c.key);
                // For ECB the zeroIv flag has no effect, as both passes use an empty IV.
                const Binary iv = c.mode == CRYPTO_MODE_CBC ? (zeroIv ? zeros(16) : Binary(16u)) : Binary();
                const Binary data(length);
                auto engine = engineFor(c.number, key);
                const Binary ours = encryptAll(*engine, data, iv);

                CrlibCipher encryptor(c.name, c.mode, CRYPTO_FUNCTION_ENCRYPT, key, iv);
                EXPECT_EQ(encryptor.transform(pkcs7(data)), ours);
                CrlibCipher decryptor(c.name, c.mode, CRYPTO_FUNCTION_DECRYPT, key, iv);
                // The library leaves the padding in its output, so the comparison is with the
                // padded text, while the engine pads by itself.
                EXPECT_EQ(decryptor.transform(ours), pkcs7(data));
            }
        }
    }
}
