#pragma once

#include "status/Brix3Codes.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Brix3 {

// An RSA key pair as the token stores it. The private components are wiped when the record is
// destroyed or assigned over.
struct _AsymmetricKey
{
    std::uint8_t algorithm = 0;
    std::uint16_t keyBits = 0;
    std::vector<unsigned char> publicExponent;
    std::vector<unsigned char> modulus;
    std::vector<unsigned char> privateExponent;
    std::vector<unsigned char> prime1;
    std::vector<unsigned char> prime2;

    _AsymmetricKey() = default;
    _AsymmetricKey(const _AsymmetricKey&) = default;
    _AsymmetricKey(_AsymmetricKey&&) noexcept = default;
    // The old contents leave with `other`, which wipes them.
    _AsymmetricKey& operator=(_AsymmetricKey other) noexcept
    {
        std::swap(algorithm, other.algorithm);
        std::swap(keyBits, other.keyBits);
        publicExponent.swap(other.publicExponent);
        modulus.swap(other.modulus);
        privateExponent.swap(other.privateExponent);
        prime1.swap(other.prime1);
        prime2.swap(other.prime2);
        return *this;
    }
    ~_AsymmetricKey() { wipe(); }

    void wipe()
    {
        for (std::vector<unsigned char>* secret : {&privateExponent, &prime1, &prime2}) {
            OPENSSL_cleanse(secret->data(), secret->size());
            secret->clear();
        }
    }
};

// The public half of a key pair.
struct _PublicKey
{
    std::uint8_t algorithm = 0;
    std::uint16_t keyBits = 0;
    std::vector<unsigned char> publicExponent;
    std::vector<unsigned char> modulus;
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
// Decodes the public components (algorithm, key length, exponent, modulus) of a TLV that may
// also carry the private ones; a missing or malformed component gives its code.
Status ParseTLVPublicKey(const unsigned char* data, std::size_t size, _PublicKey& key);

} // namespace Brix3
