#pragma once

#include "Brix3Codes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brix3 {

// An RSA key pair as the token stores it.
struct _AsymmetricKey
{
    std::uint8_t algorithm = 0;
    std::uint16_t keyBits = 0;
    std::vector<unsigned char> publicExponent;
    std::vector<unsigned char> modulus;
    std::vector<unsigned char> privateExponent;
    std::vector<unsigned char> prime1;
    std::vector<unsigned char> prime2;
};

// Tags of the key-pair TLV, one per component, each followed by a BER-TLV length.
enum KeyPairTag : unsigned char
{
    kTagAlgorithm = 0x80,
    kTagKeyLength = 0x81,
    kTagPublicExponent = 0x82,
    kTagModulus = 0x83,
    kTagPrivateExponent = 0x84,
    kTagPrime1 = 0x85,
    kTagPrime2 = 0x86,
};

// Encodes every component; a missing one gives its code (4138 algorithm to 4143 primes).
Status CreateTLVKeyPair(const _AsymmetricKey& key, std::vector<unsigned char>& out);
// Decodes `size` received bytes; a missing or malformed component gives its code.
Status ParseTLVKeyPair(const unsigned char* data, std::size_t size, _AsymmetricKey& key);

} // namespace Brix3
