// Output buffers handed to CryptoTransform's caller (malloc'd; the caller frees them).
#ifndef CRYPTO_TRANSFORM_OUTPUT_H
#define CRYPTO_TRANSFORM_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace crlib {

constexpr size_t kMaxBlockLength = 256;    // largest block a handle may run
constexpr size_t kMaxDigestLength = 128;   // largest digest a finishing call may hand out

inline void noOutput(void** output, int32_t* output_length) {
    *output = nullptr;
    *output_length = 0;
}

// A buffer of size bytes handed to the caller, zero-filled unless the caller writes it
// all; nullptr when out of memory.
inline unsigned char* handOut(size_t size, void** output, int32_t* output_length,
                              bool zero = true) {
    auto* buffer = static_cast<unsigned char*>(zero ? std::calloc(size, 1) : std::malloc(size));
    if (buffer == nullptr) {
        noOutput(output, output_length);
        return nullptr;
    }
    *output = buffer;
    *output_length = static_cast<int32_t>(size);
    return buffer;
}

inline void xorInto(unsigned char* data, const unsigned char* with, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        data[i] ^= with[i];
    }
}

}  // namespace crlib

#endif
