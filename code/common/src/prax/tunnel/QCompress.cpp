#include "tunnel/QCompress.h"

#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstdlib>

static_assert(QCompress::kWorkMemorySize >= LZO1X_1_MEM_COMPRESS, "LZO work memory");

QCompress::QCompress() {
    if (lzo_init() != LZO_E_OK) {
        return;
    }
    workMemory_ = static_cast<uint8_t*>(std::calloc(1, kWorkMemorySize));
    input_ = static_cast<uint8_t*>(std::malloc(kInputSize));
    output_ = static_cast<uint8_t*>(std::malloc(kOutputSize));
    if (workMemory_ == nullptr || input_ == nullptr || output_ == nullptr) {
        std::printf("out of memory\n");
        return;
    }
    ready_ = true;
}

QCompress::~QCompress() {
    std::free(workMemory_);
    std::free(input_);
    std::free(output_);
}

bool QCompress::compress(const uint8_t* in, std::size_t length, uint8_t* out, std::size_t& outLength) {
    outLength = 0;
    if (!ready_ || length > kInputSize) {
        return false;
    }
    lzo_uint produced = 0;
    if (lzo1x_1_compress(in, length, out, &produced, workMemory_) != LZO_E_OK) {
        return false;
    }
    outLength = produced;
    return true;
}

bool QCompress::decompress(const uint8_t* in, std::size_t length, std::size_t expected) {
    length_ = 0;
    if (!ready_ || expected > kInputSize) {
        return false;
    }
    lzo_uint produced = expected;
    const int result = lzo1x_decompress_safe(in, length, input_, &produced, nullptr);
    if (result != LZO_E_OK || produced != expected) {
        return false;
    }
    length_ = produced;
    return true;
}
