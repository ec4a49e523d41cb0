// Digest hash and HMAC (RFC 2104) over any registered digest's entries.
#include "digests/DigestTransforms.h"

#include <openssl/crypto.h>

#include <cstring>

#include "output/TransformOutput.h"

namespace crlib {
namespace {

// Must pass before any slot is called. The block length bound also keeps the pad loops in
// digestHmac inside their fixed buffer.
bool usableDigest(const CryptoAlgDescriptor* d) {
    return d != nullptr && d->slot1.begin != nullptr && d->slot2.update != nullptr &&
           d->slot3.finish != nullptr && d->block_length > 0 &&
           d->block_length <= kMaxBlockLength;
}

// Taking 64 bits lets an unsigned descriptor length and a signed handle length share one check:
// 0xFFFFFFFF stays too large and -1 stays negative, so both fail.
bool validOutputLength(int64_t length) {
    return length > 0 && length <= int64_t(kMaxDigestLength);
}

// Finishes into a buffer of the largest digest size, whatever output length is asked for.
bool finish(CryptoState* handle, unsigned char (&digest)[kMaxDigestLength]) {
    // Zeroing first gives defined bytes past a short digest: SHA-1 at output length 40 yields 20
    // digest bytes, then 20 zeros.
    std::memset(digest, 0, sizeof(digest));
    return handle->descriptor->slot3.finish(&handle->context, digest) == CRYPTO_SUCCESS;
}

// The cast restores the caller's 32-bit value, so a negative length given to digestHash reaches
// the entry as negative and is refused there.
bool update(CryptoState* handle, const unsigned char* data, size_t length) {
    return handle->descriptor->slot2.update(&handle->context, data,
                                            static_cast<int32_t>(length)) == CRYPTO_SUCCESS;
}

bool begin(CryptoState* handle) {
    return handle->descriptor->slot1.begin(&handle->context) == CRYPTO_SUCCESS;
}

// Finishing call of hash and HMAC: hands out the descriptor's output length and begins afresh.
int32_t finishingCall(CryptoState* handle, void** output, int32_t* output_length) {
    const uint32_t length = handle->descriptor->output_length;
    // Checked before finishing, so a bad length leaves the running digest untouched.
    if (!validOutputLength(length)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    unsigned char digest[kMaxDigestLength];
    if (!finish(handle, digest)) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    unsigned char* out = handOut(length, output, output_length);
    if (out == nullptr) {
        OPENSSL_cleanse(digest, sizeof(digest));
        return CRYPTO_NO_MEMORY;
    }
    std::memcpy(out, digest, length);
    OPENSSL_cleanse(digest, sizeof(digest));
    // The finished state cannot take a new message, so it is restarted for the next data call.
    begin(handle);
    return CRYPTO_SUCCESS;
}

}  // namespace

// The length picks the step: non-zero adds data to the running digest, zero finishes it and hands
// out the result.
int32_t digestHash(CryptoState* handle, const unsigned char* input, int32_t length, void** output,
                   int32_t* output_length) {
    noOutput(output, output_length);
    if (!usableDigest(handle->descriptor)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    if (length != 0) {
        return update(handle, input, static_cast<size_t>(length)) ? CRYPTO_SUCCESS
                                                                  : CRYPTO_ALG_FUNCTION_ERROR;
    }
    return finishingCall(handle, output, output_length);
}

// Computes H((K ^ 0x5c) || H((K ^ 0x36) || message)). A data call runs the whole inner hash and
// leaves the outer one open with the inner digest fed in; the zero-length call then finishes the
// outer hash. One data call therefore carries one whole message.
int32_t digestHmac(CryptoState* handle, const unsigned char* input, int32_t length, void** output,
                   int32_t* output_length) {
    noOutput(output, output_length);
    const CryptoAlgDescriptor* d = handle->descriptor;
    if (!usableDigest(d)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    if (length == 0) {
        return finishingCall(handle, output, output_length);
    }
    // Decides how many inner digest bytes enter the outer hash; this matches RFC 2104 when it
    // equals the digest's own size, 20 for SHA-1.
    const int32_t inner_length = handle->context.mode;  // the handle's output length
    if (!validOutputLength(inner_length)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    const size_t B = d->block_length;
    const unsigned char* key = handle->context.mac_key;  // no key set: the empty key
    unsigned char pad[kMaxBlockLength];
    for (size_t i = 0; i < B; ++i) {
        pad[i] = static_cast<unsigned char>((key != nullptr ? key[i] : 0) ^ 0x36);
    }
    unsigned char inner[kMaxDigestLength];
    // Each call stands before "&& ok", so later steps run even after a failure and control always
    // reaches the wiping below.
    bool ok = update(handle, pad, B);
    ok = update(handle, input, static_cast<size_t>(length)) && ok;
    ok = finish(handle, inner) && ok;
    // Without this restart the outer pad would be appended to the inner message, as md5_final
    // keeps its state.
    ok = begin(handle) && ok;
    for (size_t i = 0; i < B; ++i) {
        pad[i] = static_cast<unsigned char>((key != nullptr ? key[i] : 0) ^ 0x5c);
    }
    ok = update(handle, pad, B) && ok;
    ok = update(handle, inner, static_cast<size_t>(inner_length)) && ok;
    // The pad is the key block XORed with a constant, so it would give the key away.
    OPENSSL_cleanse(pad, sizeof(pad));
    OPENSSL_cleanse(inner, sizeof(inner));
    return ok ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
}

// Builds a zero-padded block of exactly B bytes, which digestHmac reads in full. Success also
// restarts the running digest, dropping data already fed in.
int32_t setDigestKey(CryptoState* handle, const unsigned char* key, int32_t length) {
    const CryptoAlgDescriptor* d = handle->descriptor;
    if (!usableDigest(d) || length < 0 || (length > 0 && key == nullptr)) {
        return CRYPTO_SET_FAILED;
    }
    const size_t B = d->block_length;
    auto* block = static_cast<unsigned char*>(std::calloc(B, 1));
    if (block == nullptr) {
        return CRYPTO_SET_FAILED;
    }
    const size_t n = static_cast<size_t>(length);
    // With a 64-byte block, a 64-byte key is copied as it is, while an 80-byte key is replaced by
    // its digest.
    if (n <= B) {
        if (n > 0) {
            std::memcpy(block, key, n);
        }
    } else {
        unsigned char digest[kMaxDigestLength];
        const uint32_t digest_length = d->output_length;
        // Beginning first keeps earlier message data out of the key's digest.
        const bool ok = validOutputLength(digest_length) && begin(handle) &&
                        update(handle, key, n) && finish(handle, digest);
        if (!ok) {
            OPENSSL_cleanse(digest, sizeof(digest));
            std::free(block);
            // The hashing used the handle's own state, so it is restarted; the previous key block
            // stays in force.
            begin(handle);
            return CRYPTO_SET_FAILED;
        }
        std::memcpy(block, digest, digest_length < B ? digest_length : B);
        OPENSSL_cleanse(digest, sizeof(digest));
    }
    // The old key goes only once its replacement is complete.
    if (handle->context.mac_key != nullptr) {
        OPENSSL_cleanse(handle->context.mac_key, B);
        std::free(handle->context.mac_key);
    }
    handle->context.mac_key = block;
    begin(handle);
    return CRYPTO_SUCCESS;
}

}  // namespace crlib
