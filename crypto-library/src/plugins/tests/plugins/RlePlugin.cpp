// Test plug-in: run-length coding as a compression algorithm. The first operation writes
// (count, byte) pairs with counts 1 to 255; the second reverses it and refuses malformed input.
#include <cstdlib>
#include <cstring>

#include "CryptoLibrary.h"

namespace {

// Serves as both init and release, because the coder keeps no per-context state.
int32_t ok(CryptoContext*) { return CRYPTO_SUCCESS; }

// Caller gets a malloc'd buffer to hand back through giveBack. Example: the bytes a a a b become 3
// a 1 b, so result_length is 4.
int32_t encode(CryptoContext*, const void* in, int32_t length, void** result, int32_t* result_length) {
    const auto* bytes = static_cast<const unsigned char*>(in);
    // Worst case is no repeats, two output bytes per input byte. The extra byte keeps the request
    // above zero for empty input, where malloc(0) could return null and look like a failure.
    auto* out = static_cast<unsigned char*>(std::malloc(2 * static_cast<size_t>(length) + 1));
    if (out == nullptr) {
        return CRYPTO_COMPRESSION_FAILED;
    }
    int32_t used = 0;
    for (int32_t i = 0; i < length;) {
        int32_t run = 1;
        // A count must fit in one byte, so 300 equal bytes become two pairs with counts 255 and
        // 45.
        while (i + run < length && run < 255 && bytes[i + run] == bytes[i]) {
            ++run;
        }
        out[used++] = static_cast<unsigned char>(run);
        out[used++] = bytes[i];
        i += run;
    }
    *result = out;
    *result_length = used;
    return CRYPTO_SUCCESS;
}

int32_t decode(CryptoContext*, const void* in, int32_t length, void** result, int32_t* result_length) {
    const auto* bytes = static_cast<const unsigned char*>(in);
    if (length % 2 != 0) {
        return CRYPTO_COMPRESSION_FAILED;
    }
    // First pass checks every count and sums the output size, so refused input returns before
    // anything is allocated.
    size_t total = 0;
    for (int32_t i = 0; i < length; i += 2) {
        if (bytes[i] == 0) {
            return CRYPTO_COMPRESSION_FAILED;
        }
        total += bytes[i];
    }
    auto* out = static_cast<unsigned char*>(std::malloc(total + 1));
    if (out == nullptr) {
        return CRYPTO_COMPRESSION_FAILED;
    }
    size_t used = 0;
    for (int32_t i = 0; i < length; i += 2) {
        std::memset(out + used, bytes[i + 1], bytes[i]);
        used += bytes[i];
    }
    *result = out;
    *result_length = static_cast<int32_t>(used);
    return CRYPTO_SUCCESS;
}

int32_t giveBack(void* buffer) {
    std::free(buffer);
    return CRYPTO_SUCCESS;
}

// One descriptor per loaded library; create_instance resets it and returns the same address on
// each call.
CryptoAlgDescriptor descriptor;

}  // namespace

extern "C" __attribute__((visibility("default"))) CryptoAlgDescriptor* create_instance(void) {
    std::memset(&descriptor, 0, sizeof(descriptor));
    descriptor.kind = CRYPTO_KIND_COMPRESSION;
    std::strncpy(descriptor.name, "plugrle", sizeof(descriptor.name) - 1);
    descriptor.id = 0x7201u;
    descriptor.slot1.first_operation = encode;
    descriptor.slot2.second_operation = decode;
    descriptor.slot3.release_buffer = giveBack;
    descriptor.slot4.init = ok;
    descriptor.slot5.release = ok;
    return &descriptor;
}
