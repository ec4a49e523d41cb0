#pragma once

#include "Utilities/Binary.h"

namespace Crypto {

// A single-block cipher driven by CustomCipherEngine. Each block call works on exactly one block.
class Algorithm
{
public:
    virtual ~Algorithm() = default;

    virtual int keyLength() const = 0;
    virtual int ivLength() const = 0;
    virtual int blockSize() const = 0;

    // Takes the first keyLength() bytes of the key.
    virtual void setKey(const Utilities::Binary& key) = 0;
    // in and out may be the same block.
    virtual void encryptBlock(const unsigned char* in, unsigned char* out) = 0;
    virtual void decryptBlock(const unsigned char* in, unsigned char* out) = 0;
};

} // namespace Crypto
