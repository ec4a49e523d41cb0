/*
 * Computes an MD5 digest by handing each call to the checksum object in the context, splitting
 * long input into parts that a 32-bit length can hold.
 */
#include "plugins/SignMd5.h"

#include <cstdint>

void sign_md5_init(SignMd5Context* ctx) { ctx->sum = CMD5Checksum(); }

void sign_md5_update(SignMd5Context* ctx, const unsigned char* data, size_t length) {
    while (length > 0) {
        const uint32_t part = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
        ctx->sum.Update(data, part);
        data += part;
        length -= part;
    }
}

void sign_md5_final(SignMd5Context* ctx, unsigned char* out) { ctx->sum.Final(out); }
