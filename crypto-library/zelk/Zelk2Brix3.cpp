/*
 * Wraps the compact Zelk2 code in plain C functions that keep their state behind a void pointer. A
 * context is created by init, keyed by setkey, used for single blocks and given back through
 * release. Encryption and decryption refuse a context that has not been keyed.
 */
#include "Zelk2Brix3.h"

#include "Zelk2Compact.h"
#include "ZelkKeyBlock.h"

#include <cstdint>

namespace {

// These match the library's status codes: its text for 32 is about an error in the algorithm
// functions, and for 6 about lack of memory.
constexpr int kFailure = 32;
constexpr int kNoMemory = 6;
constexpr int kKeyLength = 32;
// The spare word after the round keys records that a key was set.
constexpr std::size_t kKeySetWord = zelk::kZelk2CompactKeyWords;

// Relies on a new block not holding 1 in the spare word, since that value is what marks it as
// keyed.
uint32_t* keyedRoundKeys(void* context) {
    auto* words = static_cast<uint32_t*>(context);
    return words != nullptr && words[kKeySetWord] == 1 ? words : nullptr;
}

}  // namespace

extern "C" {

int zelk2_init_Brix3(void** context) {
    if (context == nullptr) {
        return kFailure;
    }
    *context = zelk::allocateKeyBlock(zelk::kZelk2CompactContextBytes);
    return *context != nullptr ? 0 : kNoMemory;
}

int zelk2_release_Brix3(void* context) {
    zelk::releaseKeyBlock(context, zelk::kZelk2CompactContextBytes);
    return 0;
}

int zelk2_setkey_Brix3(void* context, const unsigned char* key, int keyLength) {
    if (context == nullptr || key == nullptr || keyLength != kKeyLength) {
        return kFailure;
    }
    auto* words = static_cast<uint32_t*>(context);
    zelk::zelk2CompactSetKey(words, key);
    // Set only after the expansion; a refused key returns earlier, so a key set before stays in
    // use.
    words[kKeySetWord] = 1;
    return 0;
}

int zelk2_encrypt_Brix3(void* context, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = keyedRoundKeys(context);
    if (roundKeys == nullptr || in == nullptr || out == nullptr) {
        return kFailure;
    }
    zelk::zelk2CompactEncrypt(roundKeys, in, out);
    return 0;
}

int zelk2_decrypt_Brix3(void* context, const unsigned char* in, unsigned char* out) {
    const uint32_t* roundKeys = keyedRoundKeys(context);
    if (roundKeys == nullptr || in == nullptr || out == nullptr) {
        return kFailure;
    }
    zelk::zelk2CompactDecrypt(roundKeys, in, out);
    return 0;
}

}  // extern "C"
