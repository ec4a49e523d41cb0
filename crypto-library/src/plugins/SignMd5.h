// The MD5 routine behind plug-in authentication codes (standard MD5, RFC 1321).
#ifndef CRYPTO_SIGN_MD5_H
#define CRYPTO_SIGN_MD5_H

#include <cstddef>

#include "digests/MD5Checksum.h"

struct SignMd5Context {
    CMD5Checksum sum;
};

void sign_md5_init(SignMd5Context* ctx);
void sign_md5_update(SignMd5Context* ctx, const unsigned char* data, size_t length);
// Writes the 16-byte digest; the context must be initialised again before reuse.
void sign_md5_final(SignMd5Context* ctx, unsigned char* out);

#endif
