// Helpers for driving the library through its handles in tests.
#ifndef CRLIB_TEST_SUPPORT_H
#define CRLIB_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CryptoLibrary.h"

namespace crlibtest {

using Bytes = std::vector<unsigned char>;

// Spaces are dropped before the digits are paired, so "00 1f" and "001f" both give {0x00, 0x1f}. A
// last digit without a partner is left out.
inline Bytes hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline std::string toHex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// null_output tells a null result apart from an empty buffer, which data alone cannot show.
struct Result {
    int32_t status;
    Bytes data;
    bool null_output;
};

// One open handle; closed at the end of the scope.
class Handle {
public:
    // A constructor cannot return the status, so open_status keeps it. The default member
    // initialisers run before this body, so state is null if the open leaves it unset, and the
    // destructor then closes nothing.
    explicit Handle(const char* name) { open_status = CryptoOpen(&state, name); }
    ~Handle() {
        if (state != nullptr) {
            CryptoClose(state);
        }
    }
    // A copy would make two destructors close the same state.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int32_t set(int32_t command, int32_t value) {
        int32_t length = sizeof(value);
        return CryptoControl(state, CRYPTO_SET, command, &value, &length);
    }
    int32_t get(int32_t command, int32_t* value) {
        int32_t length = sizeof(*value);
        return CryptoControl(state, CRYPTO_GET, command, value, &length);
    }
    // The marker -12345 comes back if a failing call leaves the value unwritten; the failed
    // expectation does not stop the test.
    int32_t getInt(int32_t command) {
        int32_t value = -12345;
        EXPECT_EQ(get(command, &value), CRYPTO_SUCCESS) << "get " << command;
        return value;
    }
    // Takes its own copy because CryptoControl gets the buffer through a non-const pointer, so
    // setKey and setIv can accept const input.
    int32_t setBytes(int32_t command, Bytes bytes) {
        int32_t length = static_cast<int32_t>(bytes.size());
        return CryptoControl(state, CRYPTO_SET, command, bytes.data(), &length);
    }
    int32_t setKey(const Bytes& key) { return setBytes(CRYPTO_CMD_KEY, key); }
    int32_t setIv(const Bytes& iv) { return setBytes(CRYPTO_CMD_IV, iv); }
    Bytes iv() {
        int32_t block = getInt(CRYPTO_CMD_BLOCK_LENGTH);
        Bytes out(static_cast<size_t>(block));
        EXPECT_EQ(CryptoControl(state, CRYPTO_GET, CRYPTO_CMD_IV, out.data(), &block), CRYPTO_SUCCESS);
        return out;
    }

    Result transform(const Bytes& input) {
        return transformRaw(input.empty() ? nullptr : input.data(),
                            static_cast<int32_t>(input.size()));
    }
    Result transformRaw(const void* input, int32_t length) {
        // Both outputs start at values that no normal call returns, so a call that skips writing
        // them cannot pass for one that gave null and 0.
        void* output = reinterpret_cast<void*>(1);
        int32_t output_length = -1;
        Result r{CryptoTransform(state, input, length, &output, &output_length), {}, false};
        r.null_output = output == nullptr;
        if (output != nullptr) {
            EXPECT_GE(output_length, 0);
            auto* bytes = static_cast<unsigned char*>(output);
            r.data.assign(bytes, bytes + output_length);
            // The buffer belongs to the caller, so it is copied into data and then released.
            std::free(output);
        } else {
            EXPECT_EQ(output_length, 0);
        }
        return r;
    }
    // Transform expected to succeed.
    Bytes run(const Bytes& input) {
        Result r = transform(input);
        EXPECT_EQ(r.status, CRYPTO_SUCCESS);
        return r.data;
    }
    // Digest-style: data calls, then a finishing call.
    Bytes finish(const std::vector<Bytes>& parts) {
        // Data calls must return no output; the result comes from the last, empty call. An empty
        // part would go out as that same null, zero-length call.
        for (const Bytes& part : parts) {
            Result r = transform(part);
            EXPECT_EQ(r.status, CRYPTO_SUCCESS);
            EXPECT_TRUE(r.null_output);
        }
        return run({});
    }

    CryptoState* state = nullptr;
    int32_t open_status = 0;
};

// Initialises the library for each test and finishes it afterwards.
class LibraryTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body.
    void SetUp() override { ASSERT_EQ(CryptoPluginInit(), CRYPTO_SUCCESS); }
    // Handles local to the test body are destroyed before this runs, so they close while the
    // library is still initialised.
    void TearDown() override { CryptoPluginFini(); }
};

// A block-cipher handle keyed and set to a mode and function.
inline void prepareCipher(Handle& h, const Bytes& key, int32_t mode, int32_t function) {
    // ASSERT returns only from this helper, so the calling test carries on after a failure. This
    // first check keeps the null state of a failed open out of the control calls below.
    ASSERT_EQ(h.open_status, CRYPTO_SUCCESS);
    ASSERT_EQ(h.setKey(key), CRYPTO_SUCCESS);
    ASSERT_EQ(h.set(CRYPTO_CMD_MODE, mode), CRYPTO_SUCCESS);
    ASSERT_EQ(h.set(CRYPTO_CMD_FUNCTION, function), CRYPTO_SUCCESS);
}

}  // namespace crlibtest

#endif
