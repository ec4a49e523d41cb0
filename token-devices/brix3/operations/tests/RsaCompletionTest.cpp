#include "operations/Brix3RsaCompletion.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

namespace {

using namespace Brix3;

struct BnFree
{
    void operator()(BIGNUM* value) const { BN_clear_free(value); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn number(unsigned long value)
{
    Bn out(BN_new());
    BN_set_word(out.get(), value);
    return out;
}

std::vector<unsigned char> component(const EVP_PKEY* key, const char* name)
{
    BIGNUM* raw = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &raw), 1) << name;
    const Bn value(raw);
    std::vector<unsigned char> out(static_cast<std::size_t>(BN_num_bytes(value.get())));
    BN_bn2bin(value.get(), out.data());
    return out;
}

// A key pair made by OpenSSL.
_AsymmetricKey generated(unsigned bits, unsigned exponent)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr),
                                                                     EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    const Bn e = number(exponent);
    EXPECT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()), 1);
    EXPECT_EQ(EVP_PKEY_keygen(ctx.get(), &raw), 1);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    _AsymmetricKey pair;
    pair.algorithm = 1;
    pair.keyBits = static_cast<std::uint16_t>(bits);
    pair.modulus = component(key.get(), OSSL_PKEY_PARAM_RSA_N);
    pair.publicExponent = component(key.get(), OSSL_PKEY_PARAM_RSA_E);
    pair.privateExponent = component(key.get(), OSSL_PKEY_PARAM_RSA_D);
    pair.prime1 = component(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
    pair.prime2 = component(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
    return pair;
}

TEST(Brix3RsaCompletion, PrimesOfOpenSslKeysAreFound)
{
    const struct
    {
        unsigned bits;
        unsigned exponent;
    } keys[] = {{512, 65537}, {1024, 3}, {2048, 65537}};
    for (const auto& k : keys) {
        const _AsymmetricKey original = generated(k.bits, k.exponent);
        _AsymmetricKey pair = original;
        pair.prime1.clear();
        pair.prime2.clear();
        ASSERT_EQ(evaluate_rsa_components(pair), 0) << k.bits;
        const bool same = (pair.prime1 == original.prime1 && pair.prime2 == original.prime2)
                          || (pair.prime1 == original.prime2 && pair.prime2 == original.prime1);
        EXPECT_TRUE(same) << k.bits;
        EXPECT_EQ(pair.modulus, original.modulus);
    }
}

TEST(Brix3RsaCompletion, FactorsOfSmallModuli)
{
    // The textbook pair n = 61 * 53, e = 17, d = 2753.
    Bn p(BN_new());
    Bn q(BN_new());
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    const Bn n = number(3233);
    const Bn e = number(17);
    ASSERT_TRUE(calculate_primes(n.get(), e.get(), number(2753).get(), p.get(), q.get(), ctx.get()));
    EXPECT_EQ(BN_get_word(p.get()), 61u);
    EXPECT_EQ(BN_get_word(q.get()), 53u);
    // d that is not the inverse of e: e * d - 1 is odd.
    EXPECT_FALSE(calculate_primes(n.get(), e.get(), number(2752).get(), p.get(), q.get(), ctx.get()));

    // Square roots of 1 modulo 77 = 7 * 11: 34 and 43 split it, 1 and 76 do not.
    ASSERT_TRUE(evaluate_pq(number(77).get(), number(34).get(), p.get(), q.get(), ctx.get()));
    EXPECT_EQ(BN_get_word(p.get()), 11u);
    EXPECT_EQ(BN_get_word(q.get()), 7u);
    ASSERT_TRUE(evaluate_pq(number(77).get(), number(43).get(), p.get(), q.get(), ctx.get()));
    EXPECT_EQ(BN_get_word(p.get()), 11u);
    EXPECT_FALSE(evaluate_pq(number(77).get(), number(1).get(), p.get(), q.get(), ctx.get()));
    EXPECT_FALSE(evaluate_pq(number(77).get(), number(76).get(), p.get(), q.get(), ctx.get()));
}

TEST(Brix3RsaCompletion, IncompleteOrForeignComponents)
{
    const _AsymmetricKey original = generated(1024, 65537);
    const struct
    {
        const char* what;
        void (*change)(_AsymmetricKey&);
        Status code;
    } cases[] = {
        {"no modulus", [](_AsymmetricKey& k) { k.modulus.clear(); }, kTlvModulus},
        {"no public exponent", [](_AsymmetricKey& k) { k.publicExponent.clear(); }, kTlvPublicExponent},
        {"no private exponent", [](_AsymmetricKey& k) { k.privateExponent.clear(); }, kTlvPrivateExponent},
        {"private exponent changed", [](_AsymmetricKey& k) { k.privateExponent.back() ^= 4; }, kInvalidAsymmetricKey},
        {"public exponent changed", [](_AsymmetricKey& k) { k.publicExponent = {3}; }, kInvalidAsymmetricKey},
        {"even modulus", [](_AsymmetricKey& k) { k.modulus.back() &= 0xFE; }, kInvalidAsymmetricKey},
    };
    for (const auto& c : cases) {
        _AsymmetricKey pair = original;
        pair.prime1.clear();
        pair.prime2.clear();
        c.change(pair);
        EXPECT_EQ(evaluate_rsa_components(pair), c.code) << c.what;
        EXPECT_TRUE(pair.prime1.empty()) << c.what;
    }
}

} // namespace
