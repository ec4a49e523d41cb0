#include "Crypto/CustomCipherEngine.h"

#include "Crypto/CryptoException.h"
#include "Crypto/Zelk2FastAlgorithm.h"
#include "Crypto/zelk128Algorithm.h"

#include <Poco/Exception.h>
#include <openssl/crypto.h>

#include <cstring>

namespace Crypto {

namespace {

std::unique_ptr<Algorithm> algorithmFor(CipherEngine::Cipher cipher)
{
    switch (cipher) {
    case CipherEngine::Zelk128Ecb:
    case CipherEngine::Zelk128Cbc: return std::make_unique<zelk128Algorithm>();
    case CipherEngine::Zelk2FastEcb:
    case CipherEngine::Zelk2FastCbc: return std::make_unique<Zelk2FastAlgorithm>();
    default: throw Poco::InvalidArgumentException(0);
    }
}

bool isCbc(CipherEngine::Cipher cipher)
{
    return cipher == CipherEngine::Zelk128Cbc || cipher == CipherEngine::Zelk2FastCbc;
}

} // namespace

CustomCipherEngine::CustomCipherEngine(Cipher cipher) : mAlgorithm(algorithmFor(cipher))
{
    const int keyLength = mAlgorithm->keyLength();
    const int blockSize = mAlgorithm->blockSize();
    const int ivLength = isCbc(cipher) ? mAlgorithm->ivLength() : 0;
    // The chaining works on whole 64-bit words and on a chaining value of one block.
    if (blockSize < 8 || blockSize > 255 || keyLength < 0 || keyLength > 255 ||
        (ivLength != 0 && ivLength != blockSize))
        throw CryptoException(0);
    mKeyLength = static_cast<uint8_t>(keyLength);
    mBlockSize = static_cast<uint8_t>(blockSize);
    mIvLength = static_cast<uint8_t>(ivLength);
    if (isCbc(cipher)) {
        mEncryptBlock = &CustomCipherEngine::encryptBlockCBC;
        mDecryptBlock = &CustomCipherEngine::decryptBlockCBC;
    } else {
        mEncryptBlock = &CustomCipherEngine::encryptBlockECB;
        mDecryptBlock = &CustomCipherEngine::decryptBlockECB;
    }
    mKey.resize(mKeyLength, false);
    mIv = std::make_unique<unsigned char[]>(mIvLength);
    mBlock = std::make_unique<unsigned char[]>(mBlockSize);
    // Keyed from the start, so steps run before any Init still use the engine's key.
    mAlgorithm->setKey(mKey);
}

CustomCipherEngine::~CustomCipherEngine()
{
    OPENSSL_cleanse(mIv.get(), mIvLength);
    OPENSSL_cleanse(mBlock.get(), mBlockSize);
}

int CustomCipherEngine::keyLength() const
{
    return mKeyLength;
}

int CustomCipherEngine::ivLength() const
{
    return mIvLength;
}

int CustomCipherEngine::blockSize() const
{
    return mBlockSize;
}

void CustomCipherEngine::init(const Utilities::Binary& iv)
{
    if (iv.length() < mIvLength)
        throw Poco::InvalidArgumentException(0);
    mAlgorithm->setKey(mKey);
    if (mIvLength > 0)
        std::memcpy(mIv.get(), iv.data(), mIvLength);
    mBufferedLength = 0;
}

void CustomCipherEngine::encryptInit(const Utilities::Binary& iv)
{
    init(iv);
}

void CustomCipherEngine::decryptInit(const Utilities::Binary& iv)
{
    init(iv);
}

int CustomCipherEngine::update(const unsigned char* in, int length, unsigned char* out, int limit,
                               BlockStep step)
{
    if (length < 0 || (length > 0 && (in == nullptr || out == nullptr)))
        throw Poco::InvalidArgumentException(0);
    int consumed = 0;
    int written = 0;
    while (mBufferedLength + (length - consumed) > limit) {
        const int take = mBlockSize - mBufferedLength;
        std::memcpy(mBlock.get() + mBufferedLength, in + consumed, static_cast<size_t>(take));
        consumed += take;
        (this->*step)(mBlock.get(), out + written);
        written += mBlockSize;
        mBufferedLength = 0;
    }
    if (length > consumed) {
        std::memcpy(mBlock.get() + mBufferedLength, in + consumed, static_cast<size_t>(length - consumed));
        mBufferedLength += length - consumed;
    }
    return written;
}

int CustomCipherEngine::encryptUpdate(const unsigned char* in, int length, unsigned char* out)
{
    // A complete block is encrypted at once.
    return update(in, length, out, mBlockSize - 1, mEncryptBlock);
}

int CustomCipherEngine::decryptUpdate(const unsigned char* in, int length, unsigned char* out)
{
    // The last whole block stays held for decryptFinal.
    return update(in, length, out, mBlockSize, mDecryptBlock);
}

int CustomCipherEngine::encryptFinal(unsigned char* out)
{
    if (out == nullptr)
        throw Poco::InvalidArgumentException(0);
    const int buffered = mBufferedLength;
    mBufferedLength = 0;
    if (!mPaddingState) {
        if (buffered == 0)
            return 0;
        throw CryptoException(0);
    }
    const int pad = mBlockSize - buffered;
    std::memset(mBlock.get() + buffered, pad, static_cast<size_t>(pad));
    (this->*mEncryptBlock)(mBlock.get(), out);
    return mBlockSize;
}

int CustomCipherEngine::decryptFinal(unsigned char* out)
{
    if (out == nullptr)
        throw Poco::InvalidArgumentException(0);
    const int buffered = mBufferedLength;
    mBufferedLength = 0;
    if (buffered != mBlockSize)
        throw CryptoException(0);
    (this->*mDecryptBlock)(mBlock.get(), out);
    if (!mPaddingState)
        return mBlockSize;
    const int pad = out[mBlockSize - 1];
    if (pad < 1 || pad > mBlockSize)
        throw CryptoException(0);
    for (int i = mBlockSize - pad; i < mBlockSize; ++i) {
        if (out[i] != pad)
            throw CryptoException(0);
    }
    return mBlockSize - pad;
}

void CustomCipherEngine::encryptBlockECB(const unsigned char* in, unsigned char* out)
{
    mAlgorithm->encryptBlock(in, out);
}

void CustomCipherEngine::decryptBlockECB(const unsigned char* in, unsigned char* out)
{
    mAlgorithm->decryptBlock(in, out);
}

void CustomCipherEngine::encryptBlockCBC(const unsigned char* in, unsigned char* out)
{
    std::memmove(out, in, mBlockSize);
    xorChainingValue(out);
    mAlgorithm->encryptBlock(out, out);
    std::memcpy(mIv.get(), out, mIvLength);
}

void CustomCipherEngine::decryptBlockCBC(const unsigned char* in, unsigned char* out)
{
    mAlgorithm->decryptBlock(in, out);
    xorChainingValue(out);
    std::memcpy(mIv.get(), in, mIvLength);
}

void CustomCipherEngine::xorChainingValue(unsigned char* out) const
{
    const unsigned char* chain = mIv.get();
    int i = 0;
    for (; i + 8 <= mBlockSize; i += 8) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, out + i, sizeof(a));
        std::memcpy(&b, chain + i, sizeof(b));
        a ^= b;
        std::memcpy(out + i, &a, sizeof(a));
    }
    for (; i < mBlockSize; ++i)
        out[i] ^= chain[i];
}

} // namespace Crypto
