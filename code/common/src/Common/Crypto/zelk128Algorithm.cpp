/*
 * Fits the Zelk128 C functions to the Algorithm interface, one 16-byte block per call. setKey
 * expands the key into mRoundKeys, which both block functions read, so it has to run before them;
 * until then the round keys are all zero.
 */
#include "Crypto/zelk128Algorithm.h"

#include "Crypto/CryptoException.h"

#include "Zelk128.h"

#include <openssl/crypto.h>

namespace Crypto {

namespace {

constexpr int kKeyLength = 16;
constexpr int kBlockSize = 16;

// mRoundKeys has this same type, 320 bytes. A library with another context size stops the build
// instead of writing past the array.
static_assert(sizeof(uint32_t[80]) == kZelk128ContextBytes, "round-key block size");

} // namespace

zelk128Algorithm::zelk128Algorithm() = default;

zelk128Algorithm::~zelk128Algorithm()
{
    // A plain memset on a dying object may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(mRoundKeys, sizeof(mRoundKeys));
}

int zelk128Algorithm::keyLength() const
{
    return kKeyLength;
}

int zelk128Algorithm::ivLength() const
{
    return kBlockSize;
}

int zelk128Algorithm::blockSize() const
{
    return kBlockSize;
}

void zelk128Algorithm::setKey(const Utilities::Binary& key)
{
    // The C function gets a bare pointer without a length, so a short key must be stopped here. A
    // longer one is accepted.
    if (key.length() < static_cast<unsigned int>(kKeyLength))
        throw CryptoException("Invalid Cipher Key", 0);
    zelk128set_key(key.data(), mRoundKeys);
}

void zelk128Algorithm::encryptBlock(const unsigned char* in, unsigned char* out)
{
    zelk128encrypt(mRoundKeys, in, out);
}

void zelk128Algorithm::decryptBlock(const unsigned char* in, unsigned char* out)
{
    zelk128decrypt(mRoundKeys, in, out);
}

} // namespace Crypto
