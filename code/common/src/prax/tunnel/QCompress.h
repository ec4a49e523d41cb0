// Per-worker LZO1X-1 compression context.
#pragma once

#include <cstddef>
#include <cstdint>

class QCompress {
public:
    static constexpr std::size_t kWorkMemorySize = 131072;
    static constexpr std::size_t kInputSize = 131072;
    static constexpr std::size_t kOutputSize = 139331;  // worst case of LZO1X for kInputSize

    // Initialises LZO and allocates the buffers; prints "out of memory" when one fails.
    QCompress();
    ~QCompress();
    QCompress(const QCompress&) = delete;
    QCompress& operator=(const QCompress&) = delete;

    bool ready() const { return ready_; }

    // LZO1X-1 compression into `out` (room for in + in/16 + 67 bytes). False when it fails.
    bool compress(const uint8_t* in, std::size_t length, uint8_t* out, std::size_t& outLength);
    // Decompresses exactly `expected` bytes into decompressBuffer(); false for a stream that
    // does not decode or would not give exactly that many bytes.
    bool decompress(const uint8_t* in, std::size_t length, std::size_t expected);

    uint8_t* compressBuffer() { return output_; }
    const uint8_t* decompressBuffer() const { return input_; }
    std::size_t decompressedLength() const { return length_; }

private:
    uint8_t* workMemory_ = nullptr;
    uint8_t* input_ = nullptr;
    uint8_t* output_ = nullptr;
    std::size_t length_ = 0;
    bool ready_ = false;
};
