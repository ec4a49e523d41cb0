#include "Crypto/Zelk2FastAlgorithm.h"

#include "Crypto/CryptoException.h"

#include "Zelk2Fast.h"

namespace Crypto {

namespace {

constexpr int kKeyLength = 32;
constexpr int kBlockSize = 16;

} // namespace

Zelk2FastAlgorithm::Zelk2FastAlgorithm() : mCipher(std::make_unique<CZelk2Fast>())
{
}

// The cipher object wipes its round keys when it is destroyed.
Zelk2FastAlgorithm::~Zelk2FastAlgorithm() = default;

int Zelk2FastAlgorithm::keyLength() const
{
    return kKeyLength;
}

int Zelk2FastAlgorithm::ivLength() const
{
    return kBlockSize;
}

int Zelk2FastAlgorithm::blockSize() const
{
    return kBlockSize;
}

void Zelk2FastAlgorithm::setKey(const Utilities::Binary& key)
{
    if (key.length() < static_cast<unsigned int>(kKeyLength) || !mCipher->SetKey(key.data(), kKeyLength))
        throw CryptoException("Invalid Cipher Key", 0);
}

void Zelk2FastAlgorithm::encryptBlock(const unsigned char* in, unsigned char* out)
{
    mCipher->EncBlock(in, out);
}

void Zelk2FastAlgorithm::decryptBlock(const unsigned char* in, unsigned char* out)
{
    mCipher->DecBlock(in, out);
}

} // namespace Crypto
