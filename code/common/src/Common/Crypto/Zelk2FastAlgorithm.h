#pragma once

#include "Crypto/Algorithm.h"

#include <memory>

class CZelk2Fast;

namespace Crypto {

// The system's own Zelk2 block cipher (table-driven form): 32-byte key, 16-byte block.
class Zelk2FastAlgorithm : public Algorithm
{
public:
    Zelk2FastAlgorithm();
    ~Zelk2FastAlgorithm() override;

    int keyLength() const override;
    int ivLength() const override;
    int blockSize() const override;

    void setKey(const Utilities::Binary& key) override;
    void encryptBlock(const unsigned char* in, unsigned char* out) override;
    void decryptBlock(const unsigned char* in, unsigned char* out) override;

private:
    std::unique_ptr<CZelk2Fast> mCipher;
};

} // namespace Crypto
