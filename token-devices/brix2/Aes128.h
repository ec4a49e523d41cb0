#pragma once

#include "Brix2Settings.h"

namespace Brix2 {

// AES-128 on single blocks under one key; the key schedule is wiped on destruction.
class Aes128
{
public:
    explicit Aes128(const Block& key);
    ~Aes128();
    Aes128(const Aes128&) = delete;
    Aes128& operator=(const Aes128&) = delete;

    Block encrypt(const Block& in) const;
    Block decrypt(const Block& in) const;

private:
    struct Contexts;
    Contexts* mContexts;
};

inline Block aesEncrypt(const Block& key, const Block& in) { return Aes128(key).encrypt(in); }
inline Block aesDecrypt(const Block& key, const Block& in) { return Aes128(key).decrypt(in); }

// Wipes a block with OPENSSL_cleanse.
void wipe(Block& block);

// Copies 16 bytes in and out of a block.
Block toBlock(const unsigned char* bytes);

} // namespace Brix2
