// Modes of operation over any block cipher's one-block entries (slots 2 and 3),
// with whole-buffer paths for the standard ciphers in ECB and CBC.
#include "modes/BlockModes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "modes/KeyRegister.h"
#include "output/TransformOutput.h"
#include "standard/BulkCiphers.h"

namespace crlib {
namespace {

// A view of one handle for the length of a call; it owns nothing. blockContextUsable has already
// ruled out a null encrypt, but decrypt and bulk may be null, so the modes test those before use.
struct Cipher {
    CryptoContext* ctx;
    CryptoBlockFn encrypt;
    CryptoBlockFn decrypt;
    size_t block;
    const BulkCipher* bulk;

    // True on success. Callers pass the same buffer as in and out, so the cipher entry must work
    // in place.
    bool E(const unsigned char* in, unsigned char* out) const {
        return encrypt(ctx, in, out) == CRYPTO_SUCCESS;
    }
};

// Call only after blockContextUsable: the cast to size_t relies on a positive block length, and
// the descriptor must not be null.
Cipher cipherOf(CryptoState* handle) {
    const CryptoAlgDescriptor* d = handle->descriptor;
    return Cipher{&handle->context, d->slot2.encrypt, d->slot3.decrypt,
                  static_cast<size_t>(handle->context.block_length), findBulkCipher(d)};
}

// Encrypt or decrypt; the direction-bound modes leave data alone under other functions.
bool directional(int32_t function) {
    return function == CRYPTO_FUNCTION_ENCRYPT || function == CRYPTO_FUNCTION_DECRYPT;
}

// Uses the R unused bytes left at the end of keystream block K; returns how many.
size_t useLeftover(CryptoContext* ctx, const unsigned char* K, size_t B, unsigned char* data,
                   size_t n) {
    const size_t R = static_cast<size_t>(ctx->unused_keystream);
    const size_t take = std::min(R, n);
    // With a 16-byte block, 11 unused bytes and 3 bytes of data, this XORs K[5] to K[7] and leaves
    // 8 bytes for the next call.
    xorInto(data, K + (B - R), take);
    ctx->unused_keystream = static_cast<int32_t>(R - take);
    return take;
}

// Expects n to be a multiple of the block length, which blockModeTransform ensures by padding.
int32_t ecb(const Cipher& c, unsigned char* data, size_t n) {
    if (!directional(c.ctx->function)) {
        return CRYPTO_SUCCESS;
    }
    const bool enc = c.ctx->function == CRYPTO_FUNCTION_ENCRYPT;
    // A whole-buffer path takes precedence; the loop below serves ciphers that have none for ECB.
    if (c.bulk != nullptr && c.bulk->ecb != nullptr) {
        return c.bulk->ecb(c.ctx, data, n, enc) ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
    }
    CryptoBlockFn fn = enc ? c.encrypt : c.decrypt;
    if (fn == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    bool failed = false;
    for (size_t p = 0; p < n; p += c.block) {
        // The call stands before "|| failed" so that it still runs after an earlier block has
        // failed. ECB therefore works through the whole buffer and reports the failure at the end,
        // whereas CBC stops at once because its blocks depend on each other.
        failed = fn(c.ctx, data + p, data + p) != CRYPTO_SUCCESS || failed;
    }
    return failed ? CRYPTO_ALG_FUNCTION_ERROR : CRYPTO_SUCCESS;
}

// The chaining value lives in the handle's IV buffer and is updated block by block, which lets a
// later call continue the same message.
int32_t cbc(const Cipher& c, unsigned char* data, size_t n) {
    unsigned char* V = c.ctx->iv;
    if (V == nullptr) {
        return CRYPTO_IV_NOT_SET;
    }
    // The IV is checked first, so a missing IV is reported even under a function that leaves the
    // data alone.
    if (!directional(c.ctx->function)) {
        return CRYPTO_SUCCESS;
    }
    const bool enc = c.ctx->function == CRYPTO_FUNCTION_ENCRYPT;
    if (c.bulk != nullptr && c.bulk->cbc != nullptr) {
        return c.bulk->cbc(c.ctx, data, n, enc) ? CRYPTO_SUCCESS : CRYPTO_ALG_FUNCTION_ERROR;
    }
    const size_t B = c.block;
    if (enc) {
        for (size_t p = 0; p < n; p += B) {
            xorInto(data + p, V, B);
            if (!c.E(data + p, data + p)) {
                return CRYPTO_ALG_FUNCTION_ERROR;
            }
            std::memcpy(V, data + p, B);
        }
        return CRYPTO_SUCCESS;
    }
    if (c.decrypt == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    unsigned char saved[kMaxBlockLength];
    for (size_t p = 0; p < n; p += B) {
        // Decryption in place overwrites the ciphertext block, yet that block is the next chaining
        // value, so it is saved first.
        std::memcpy(saved, data + p, B);
        if (c.decrypt(c.ctx, data + p, data + p) != CRYPTO_SUCCESS) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
        xorInto(data + p, V, B);
        std::memcpy(V, saved, B);
    }
    return CRYPTO_SUCCESS;
}

// Register shift by S bytes, taking the segment's ciphertext (zeros where it was cut short).
void shiftIn(unsigned char* reg, size_t B, size_t S, const unsigned char* ciphertext, size_t m) {
    // For a 16-byte block and S = 1, bytes 1 to 15 move down to 0 to 14 and the new ciphertext
    // byte lands at 15. The ranges overlap, hence memmove. S must not exceed B, or B - S would
    // wrap around.
    std::memmove(reg, reg + S, B - S);
    std::memcpy(reg + B - S, ciphertext, m);
    std::memset(reg + B - S + m, 0, S - m);
}

// No leftover keystream is recorded here: each call starts a new segment. Split calls therefore
// match one long call only when every part but the last is a whole number of segments.
int32_t cfb(const Cipher& c, unsigned char* data, size_t n) {
    unsigned char* reg = c.ctx->iv;
    if (reg == nullptr) {
        return CRYPTO_IV_NOT_SET;
    }
    if (!directional(c.ctx->function)) {
        return CRYPTO_SUCCESS;
    }
    const bool enc = c.ctx->function == CRYPTO_FUNCTION_ENCRYPT;
    const size_t B = c.block;
    const size_t S = static_cast<size_t>(c.ctx->segment_length);
    unsigned char T[kMaxBlockLength];
    unsigned char ciphertext[kMaxBlockLength];
    for (size_t p = static_cast<size_t>(c.ctx->unused_keystream); p < n; p += S) {
        // Both directions use the encrypt entry, so CFB needs no decrypt function.
        if (!c.E(reg, T)) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
        const size_t m = std::min(S, n - p);
        // The register must take in ciphertext in either direction: encryption has it after the
        // XOR, decryption before it.
        if (enc) {
            xorInto(data + p, T, m);
            shiftIn(reg, B, S, data + p, m);
        } else {
            std::memcpy(ciphertext, data + p, m);
            shiftIn(reg, B, S, ciphertext, m);
            xorInto(data + p, T, m);
        }
    }
    return CRYPTO_SUCCESS;
}

// Encryption and decryption are the same XOR, so the function is not consulted. The IV buffer
// holds the latest keystream block, which is also the input for the next one.
int32_t ofb(const Cipher& c, unsigned char* data, size_t n) {
    unsigned char* K = c.ctx->iv;
    if (K == nullptr) {
        return CRYPTO_IV_NOT_SET;
    }
    const size_t B = c.block;
    const size_t S = static_cast<size_t>(c.ctx->segment_length);
    for (size_t p = useLeftover(c.ctx, K, B, data, n); p < n; p += S) {
        if (!c.E(K, K)) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
        const size_t m = std::min(S, n - p);
        xorInto(data + p, K, m);
        // With the default 16-byte segment and 5 bytes left, m is 5 and 11 bytes stay for
        // useLeftover in the next call.
        c.ctx->unused_keystream = static_cast<int32_t>(B - m);
    }
    return CRYPTO_SUCCESS;
}

void incrementBigEndian(unsigned char* block, size_t B) {
    for (size_t i = B; i-- > 0;) {
        // A byte that becomes 0 has overflowed, so the carry moves on to the byte before it. A
        // block of all ff bytes wraps to all zeros.
        if (++block[i] != 0) {
            return;
        }
    }
}

void decrementBigEndian(unsigned char* block, size_t B) {
    for (size_t i = B; i-- > 0;) {
        // Tests the value before the decrement: a byte that was 0 becomes ff and borrows from the
        // byte before it, so 01 00 turns into 00 ff.
        if (block[i]-- != 0) {
            return;
        }
    }
}

// Byte 0 is the least significant here, so carries run towards the end of the block.
void incrementLittleEndian(unsigned char* block, size_t B) {
    for (size_t i = 0; i < B; ++i) {
        if (++block[i] != 0) {
            return;
        }
    }
}

// The IV buffer holds the counter for the next block, not keystream. A missing IV yields
// CRYPTO_FAILED here, unlike in CBC, CFB and OFB.
int32_t ctr(const Cipher& c, unsigned char* data, size_t n) {
    unsigned char* counter = c.ctx->iv;
    if (counter == nullptr) {
        return CRYPTO_FAILED;
    }
    const size_t B = c.block;
    const size_t S = static_cast<size_t>(c.ctx->segment_length);
    unsigned char X[kMaxBlockLength];
    size_t p = 0;
    if (c.ctx->unused_keystream > 0) {
        // The handle keeps only the counter, already past the block with unused bytes:
        // make that block again from the counter before it.
        unsigned char previous[kMaxBlockLength];
        std::memcpy(previous, counter, B);
        decrementBigEndian(previous, B);
        if (!c.E(previous, X)) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
        p = useLeftover(c.ctx, X, B, data, n);
    }
    for (; p < n; p += S) {
        if (!c.E(counter, X)) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
        // The counter advances as soon as its block has been made, so between calls it stands one
        // past the block in use. The resume step above relies on this when it counts back by one.
        incrementBigEndian(counter, B);
        const size_t m = std::min(S, n - p);
        xorInto(data + p, X, m);
        c.ctx->unused_keystream = static_cast<int32_t>(B - m);
    }
    return CRYPTO_SUCCESS;
}

// The IV buffer holds the last keystream block, which is incremented and encrypted in place to
// give the next. Leftover bytes can thus be read straight from it, with no block to rebuild as in
// ctr.
int32_t oldCtr(const Cipher& c, unsigned char* data, size_t n) {
    unsigned char* K = c.ctx->iv;
    if (K == nullptr) {
        return CRYPTO_FAILED;
    }
    const size_t B = c.block;
    for (size_t p = useLeftover(c.ctx, K, B, data, n); p < n; p += B) {
        incrementLittleEndian(K, B);
        if (!c.E(K, K)) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
        const size_t m = std::min(B, n - p);
        xorInto(data + p, K, m);
        c.ctx->unused_keystream = static_cast<int32_t>(B - m);
    }
    return CRYPTO_SUCCESS;
}

int32_t raz(const Cipher& c, unsigned char* data, size_t n) {
    unsigned char* K = c.ctx->iv;
    if (c.ctx->key_store == nullptr || c.ctx->key_store_size == 0 || K == nullptr) {
        return CRYPTO_FAILED;
    }
    const size_t B = c.block;
    unsigned char Z[kMaxBlockLength];
    for (size_t p = useLeftover(c.ctx, K, B, data, n); p < n; p += B) {
        // The result needs no check, since the key store was tested on entry. Each block advances
        // the context's register by B steps.
        drawKeyStore(c.ctx, Z, B);
        // Fresh key-store bytes are mixed into the previous keystream block before it is
        // encrypted, so each block depends on all earlier draws.
        xorInto(K, Z, B);
        if (!c.E(K, K)) {
            return CRYPTO_ALG_FUNCTION_ERROR;
        }
        const size_t m = std::min(B, n - p);
        xorInto(data + p, K, m);
        c.ctx->unused_keystream = static_cast<int32_t>(B - m);
    }
    return CRYPTO_SUCCESS;
}

}  // namespace

// The modes rely on these bounds: a block fits the kMaxBlockLength stack buffers, and neither B -
// R nor B - S can wrap around. A segment length of 0 passes here and is refused in
// blockModeTransform for the modes that step by it.
bool blockContextUsable(const CryptoState* handle) {
    const CryptoContext& ctx = handle->context;
    const CryptoAlgDescriptor* d = handle->descriptor;
    const int32_t B = ctx.block_length;
    return d != nullptr && d->slot2.encrypt != nullptr && B > 0 &&
           static_cast<uint32_t>(B) == d->block_length && static_cast<size_t>(B) <= kMaxBlockLength &&
           ctx.unused_keystream >= 0 && ctx.unused_keystream <= B && ctx.segment_length >= 0 &&
           ctx.segment_length <= B;
}

int32_t blockModeTransform(CryptoState* handle, const unsigned char* input, int32_t length,
                           void** output, int32_t* output_length) {
    noOutput(output, output_length);
    if (!blockContextUsable(handle)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    const Cipher c = cipherOf(handle);
    const int32_t mode = handle->context.mode;
    const size_t n = static_cast<size_t>(length);
    size_t size = n;
    if (mode == CRYPTO_MODE_ECB || mode == CRYPTO_MODE_CBC) {
        // Rounds up to whole blocks: 20 bytes with a 16-byte block give (20 + 15) / 16 * 16 = 32.
        size = (n + c.block - 1) / c.block * c.block;
    }
    // Padding can push a length close to INT32_MAX past what the int32_t output length can hold.
    if (size > size_t(INT32_MAX)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    if (size == 0) {
        return CRYPTO_SUCCESS;
    }
    const bool segmented =
        mode == CRYPTO_MODE_CFB || mode == CRYPTO_MODE_OFB || mode == CRYPTO_MODE_CTR;
    // The loops of these modes advance by the segment length, so 0 would never end.
    if (segmented && handle->context.segment_length == 0) {
        return CRYPTO_INVALID_PARAMETER;
    }
    unsigned char* data = handOut(size, output, output_length, false);
    if (data == nullptr) {
        return CRYPTO_NO_MEMORY;
    }
    // The modes work in place on this copy, which leaves the caller's input untouched. The zero
    // fill has an effect only in ECB and CBC, where size may exceed n.
    std::memcpy(data, input, n);
    std::memset(data + n, 0, size - n);
    switch (mode) {
    case CRYPTO_MODE_ECB: return ecb(c, data, size);
    case CRYPTO_MODE_CBC: return cbc(c, data, size);
    case CRYPTO_MODE_CFB: return cfb(c, data, n);
    case CRYPTO_MODE_OFB: return ofb(c, data, n);
    case CRYPTO_MODE_RAZ: return raz(c, data, n);
    case CRYPTO_MODE_CTR: return ctr(c, data, n);
    case CRYPTO_MODE_OLDCTR: return oldCtr(c, data, n);
    default: return CRYPTO_SUCCESS;
    }
}

// Everything that can fail comes before the first change to mode, segment length or IV; the new IV
// waits in a local buffer until then.
int32_t selectBlockMode(CryptoState* handle, int32_t mode) {
    CryptoContext& ctx = handle->context;
    if (handle->descriptor == nullptr || handle->descriptor->kind != CRYPTO_KIND_BLOCK_CIPHER ||
        mode < CRYPTO_MODE_ECB || mode > CRYPTO_MODE_OLDCTR || !blockContextUsable(handle)) {
        return CRYPTO_SET_FAILED;
    }
    const Cipher c = cipherOf(handle);
    unsigned char first[kMaxBlockLength];
    if (mode == CRYPTO_MODE_OLDCTR) {
        // OLDCTR begins from the encrypted IV, so the IV must be set before the mode is selected.
        if (ctx.iv == nullptr || !c.E(ctx.iv, first)) {
            return CRYPTO_SET_FAILED;
        }
    } else if (mode == CRYPTO_MODE_RAZ) {
        // RAZ replaces the IV with bytes drawn from the key store, so the store and the seed must
        // be in place first.
        if (ctx.iv == nullptr || !drawKeyStore(&ctx, first, c.block)) {
            return CRYPTO_SET_FAILED;
        }
    }
    ctx.mode = mode;
    // Bytes left over from the former mode belong to another keystream and must not be used.
    ctx.unused_keystream = 0;
    if (mode == CRYPTO_MODE_OLDCTR || mode == CRYPTO_MODE_RAZ) {
        std::memcpy(ctx.iv, first, c.block);
    }
    // CFB starts with one-byte segments, the other modes with a full block. A caller's own segment
    // length must therefore be set after the mode.
    ctx.segment_length = mode == CRYPTO_MODE_CFB ? 1 : static_cast<int32_t>(c.block);
    return CRYPTO_SUCCESS;
}

}  // namespace crlib
