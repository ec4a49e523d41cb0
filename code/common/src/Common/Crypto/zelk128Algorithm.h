#pragma once

#include "Crypto/Algorithm.h"

#include <cstdint>

namespace Crypto {

// The system's own Zelk128 block cipher: 16-byte key, 16-byte block.
class zelk128Algorithm : public Algorithm
{
public:
    zelk128Algorithm();
    ~zelk128Algorithm() override;

    int keyLength() const override;
    int ivLength() const override;
    int blockSize() const override;

    void setKey(const Utilities::Binary& key) override;
    void encryptBlock(const unsigned char* in, unsigned char* out) override;
    void decryptBlock(const unsigned char* in, unsigned char* out) override;

private:
    uint32_t mRoundKeys[80] = {0};
};

} // namespace Crypto
