// Stream-cipher and compression handles, driven by descriptors registered here.
#include <cstring>

#include "CrlibTestSupport.h"

namespace crlibtest {
namespace {

// Stream cipher: XOR with 0x5a; records the length field it saw.
int32_t seen_length = 0;
// Accepts a key of exactly 4 bytes, in step with key_length in the descriptor below. The key bytes
// themselves are ignored, because the transform XORs with a constant.
int32_t streamSetKey(CryptoContext*, const unsigned char*, int32_t length) {
    return length == 4 ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}
// XOR undoes itself, so this one function serves both directions. The context's block_length is
// saved on entry because the stream test checks what the library put there for the call.
int32_t streamTransform(CryptoContext* ctx, const unsigned char* in, unsigned char* out, int32_t n) {
    seen_length = ctx->block_length;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = in[i] ^ 0x5a;
    }
    return CRYPTO_SUCCESS;
}
// One do-nothing callback fills the init and release slots of both descriptors.
int32_t ok(CryptoContext*) { return CRYPTO_SUCCESS; }

// Compression: first operation doubles every byte, second returns 37 for input "bad"
// and otherwise the input reversed; counts the result buffers given back.
int released = 0;
// The result buffer comes from malloc and passes to the library, which hands it back through
// release_buffer. The extra byte keeps the malloc size above zero when n is 0.
int32_t doubleBytes(CryptoContext*, const void* in, int32_t n, void** result, int32_t* length) {
    auto* out = static_cast<unsigned char*>(std::malloc(size_t(n) * 2 + 1));
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = out[2 * i + 1] = static_cast<const unsigned char*>(in)[i];
    }
    *result = out;
    *length = n * 2;
    return CRYPTO_SUCCESS;
}
int32_t reverseBytes(CryptoContext*, const void* in, int32_t n, void** result, int32_t* length) {
    if (n == 3 && std::memcmp(in, "bad", 3) == 0) {
        // Failing before the allocation leaves result and length unset, so there is no buffer to
        // give back on this path.
        return CRYPTO_COMPRESSION_FAILED;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(size_t(n) + 1));
    for (int32_t i = 0; i < n; ++i) {
        out[i] = static_cast<const unsigned char*>(in)[n - 1 - i];
    }
    *result = out;
    *length = n;
    return CRYPTO_SUCCESS;
}
// Must free with the allocator that doubleBytes and reverseBytes used, which is malloc.
int32_t giveBack(void* buffer) {
    ++released;
    std::free(buffer);
    return CRYPTO_SUCCESS;
}

// Both descriptors live at namespace scope because registration receives their addresses and
// handles opened later work through them.
CryptoAlgDescriptor stream_descriptor;
CryptoAlgDescriptor compression_descriptor;

class PluginKinds : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The descriptors outlive a single test, so each set-up clears them; slots not assigned
        // below stay null.
        std::memset(&stream_descriptor, 0, sizeof(stream_descriptor));
        stream_descriptor.kind = CRYPTO_KIND_STREAM_CIPHER;
        std::strcpy(stream_descriptor.name, "xorstream");
        stream_descriptor.key_length = 4;
        stream_descriptor.block_length = 1;
        stream_descriptor.slot1.set_key = streamSetKey;
        stream_descriptor.slot2.transform = streamTransform;
        stream_descriptor.slot3.stream_init = ok;
        stream_descriptor.slot4.stream_release = ok;
        // Registration reports success as 1.
        ASSERT_EQ(CryptoAlgRegister(&stream_descriptor), 1);

        std::memset(&compression_descriptor, 0, sizeof(compression_descriptor));
        compression_descriptor.kind = CRYPTO_KIND_COMPRESSION;
        std::strcpy(compression_descriptor.name, "squeeze");
        compression_descriptor.slot1.first_operation = doubleBytes;
        compression_descriptor.slot2.second_operation = reverseBytes;
        compression_descriptor.slot3.release_buffer = giveBack;
        compression_descriptor.slot4.init = ok;
        compression_descriptor.slot5.release = ok;
        ASSERT_EQ(CryptoAlgRegister(&compression_descriptor), 1);
        // The counter is global and keeps its value between tests, so it starts again from zero
        // here.
        released = 0;
    }
};

TEST_F(PluginKinds, StreamCipherTransformsWholeBuffers) {
    Handle h("xorstream");
    ASSERT_EQ(h.open_status, CRYPTO_SUCCESS);
    EXPECT_EQ(h.getInt(CRYPTO_CMD_RESOLUTION), 8);
    EXPECT_EQ(h.getInt(CRYPTO_CMD_KEY_LENGTH), 4);
    EXPECT_EQ(h.setKey(Bytes(4, 1)), CRYPTO_SUCCESS);
    // The caller sees CRYPTO_SET_FAILED for a key of the wrong length, not the code that
    // streamSetKey itself returns.
    EXPECT_EQ(h.setKey(Bytes(5, 1)), CRYPTO_SET_FAILED);
    EXPECT_EQ(h.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_ENCRYPT), CRYPTO_SET_FAILED);
    EXPECT_EQ(h.set(CRYPTO_CMD_MODE, CRYPTO_MODE_CBC), CRYPTO_SET_FAILED);
    // Byte by byte: 00 ^ 5a = 5a, ff ^ 5a = a5, 5a ^ 5a = 00.
    EXPECT_EQ(toHex(h.run(hex("00ff5a"))), "5aa500");
    // During the call block_length held the data length, 3, although the descriptor declares 1.
    EXPECT_EQ(seen_length, 3);
}

TEST_F(PluginKinds, CompressionRunsTheSelectedOperation) {
    Handle h("squeeze");
    ASSERT_EQ(h.open_status, CRYPTO_SUCCESS);
    // A new handle has the first operation selected without any set command.
    EXPECT_EQ(h.getInt(CRYPTO_CMD_FUNCTION), CRYPTO_FUNCTION_FIRST_OPERATION);
    EXPECT_EQ(toHex(h.run(hex("0102"))), "01010202");
    ASSERT_EQ(h.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_SECOND_OPERATION), CRYPTO_SUCCESS);
    EXPECT_EQ(toHex(h.run(hex("010203"))), "030201");
    // Two successful runs produced two callback buffers, and each has been released once.
    EXPECT_EQ(released, 2);

    // The second operation is still selected, so this input makes reverseBytes fail, and its own
    // status reaches the caller.
    Result failed = h.transform(text("bad"));
    EXPECT_EQ(failed.status, CRYPTO_COMPRESSION_FAILED);
    EXPECT_TRUE(failed.null_output);

    EXPECT_EQ(h.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_HASH), CRYPTO_SET_FAILED);
    // The refused function value left the earlier selection in place.
    EXPECT_EQ(h.getInt(CRYPTO_CMD_FUNCTION), CRYPTO_FUNCTION_SECOND_OPERATION);
    int32_t value = 0;
    EXPECT_EQ(h.get(CRYPTO_CMD_KEY_LENGTH, &value), CRYPTO_NOT_SUPPORTED);
    EXPECT_EQ(h.set(CRYPTO_CMD_KEY_LENGTH, 8), CRYPTO_NOT_SUPPORTED);
}

TEST_F(PluginKinds, CompressionWithoutAnOperationDoesNothing) {
    Handle h("squeeze");
    // Function 0 is reachable only through the context image.
    Bytes head(16);
    int32_t length = 16;
    ASSERT_EQ(CryptoControl(h.state, CRYPTO_GET, CRYPTO_CMD_IMAGE_HEAD16, head.data(), &length), CRYPTO_SUCCESS);
    // Clearing the first byte of the image turns the selected function into 0, so neither
    // operation is picked.
    head[0] = 0;
    ASSERT_EQ(CryptoControl(h.state, CRYPTO_SET, CRYPTO_CMD_IMAGE_HEAD16, head.data(), &length), CRYPTO_SUCCESS);
    Result r = h.transform(text("abc"));
    EXPECT_EQ(r.status, CRYPTO_FAILED);
    EXPECT_TRUE(r.null_output);
    EXPECT_EQ(released, 0);
}

}  // namespace
}  // namespace crlibtest
