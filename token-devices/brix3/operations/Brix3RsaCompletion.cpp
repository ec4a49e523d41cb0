#include "operations/Brix3RsaCompletion.h"

#include <openssl/rand.h>

#include <memory>
#include <vector>

namespace Brix3 {

namespace {

// Each random base finds the factors with a chance of at least one half.
constexpr int kAttempts = 64;

struct BignumFree
{
    void operator()(BIGNUM* value) const { BN_clear_free(value); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

struct ContextFree
{
    void operator()(BN_CTX* value) const { BN_CTX_free(value); }
};

Bignum fromBytes(const std::vector<unsigned char>& bytes)
{
    return Bignum(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

bool toBytes(const BIGNUM* value, std::vector<unsigned char>& out)
{
    out.assign(static_cast<std::size_t>(BN_num_bytes(value)), 0);
    return BN_bn2bin(value, out.data()) == static_cast<int>(out.size());
}

// m^d^e mod n == m for a random 32-bit m.
bool exponentsInvert(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, BN_CTX* ctx)
{
    unsigned char random[4];
    if (RAND_bytes(random, sizeof random) != 1) {
        return false;
    }
    Bignum m(BN_bin2bn(random, sizeof random, nullptr));
    Bignum signedValue(BN_new());
    Bignum back(BN_new());
    if (!m || !signedValue || !back || BN_nnmod(m.get(), m.get(), n, ctx) != 1
        || BN_mod_exp(signedValue.get(), m.get(), d, n, ctx) != 1
        || BN_mod_exp(back.get(), signedValue.get(), e, n, ctx) != 1) {
        return false;
    }
    return BN_cmp(m.get(), back.get()) == 0;
}

} // namespace

bool evaluate_pq(const BIGNUM* n, const BIGNUM* x, BIGNUM* p, BIGNUM* q, BN_CTX* ctx)
{
    Bignum xMinusOne(BN_dup(x));
    Bignum remainder(BN_new());
    if (!xMinusOne || !remainder || BN_sub_word(xMinusOne.get(), 1) != 1 || BN_gcd(p, xMinusOne.get(), n, ctx) != 1) {
        return false;
    }
    if (BN_is_one(p) || BN_cmp(p, n) == 0) {
        return false;
    }
    if (BN_div(q, remainder.get(), n, p, ctx) != 1 || !BN_is_zero(remainder.get())) {
        return false;
    }
    if (BN_cmp(p, q) < 0) {
        BN_swap(p, q);
    }
    return true;
}

bool calculate_primes(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, BIGNUM* p, BIGNUM* q, BN_CTX* ctx)
{
    Bignum k(BN_new());
    Bignum nMinusOne(BN_dup(n));
    Bignum range(BN_dup(n));
    if (!k || !nMinusOne || !range || BN_mul(k.get(), e, d, ctx) != 1 || BN_sub_word(k.get(), 1) != 1
        || BN_sub_word(nMinusOne.get(), 1) != 1 || BN_sub_word(range.get(), 3) != 1) {
        return false;
    }
    // k = e * d - 1 is a multiple of lcm(p - 1, q - 1), so even for any real key.
    if (BN_is_zero(k.get()) || BN_is_odd(k.get()) || BN_is_negative(range.get()) || BN_is_zero(range.get())) {
        return false;
    }
    int twos = 0;
    Bignum r(BN_dup(k.get()));
    if (!r) {
        return false;
    }
    while (!BN_is_odd(r.get())) {
        if (BN_rshift1(r.get(), r.get()) != 1) {
            return false;
        }
        ++twos;
    }
    Bignum g(BN_new());
    Bignum y(BN_new());
    Bignum square(BN_new());
    if (!g || !y || !square) {
        return false;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // g in [2, n - 2].
        if (BN_priv_rand_range(g.get(), range.get()) != 1 || BN_add_word(g.get(), 2) != 1
            || BN_mod_exp(y.get(), g.get(), r.get(), n, ctx) != 1) {
            return false;
        }
        if (BN_is_one(y.get()) || BN_cmp(y.get(), nMinusOne.get()) == 0) {
            continue;
        }
        for (int i = 0; i < twos; ++i) {
            if (BN_mod_sqr(square.get(), y.get(), n, ctx) != 1) {
                return false;
            }
            if (BN_is_one(square.get())) {
                return evaluate_pq(n, y.get(), p, q, ctx);
            }
            if (BN_cmp(square.get(), nMinusOne.get()) == 0) {
                break;
            }
            if (BN_copy(y.get(), square.get()) == nullptr) {
                return false;
            }
        }
    }
    return false;
}

Status evaluate_rsa_components(_AsymmetricKey& key)
{
    if (key.modulus.empty()) {
        return kTlvModulus;
    }
    if (key.publicExponent.empty()) {
        return kTlvPublicExponent;
    }
    if (key.privateExponent.empty()) {
        return kTlvPrivateExponent;
    }
    std::unique_ptr<BN_CTX, ContextFree> ctx(BN_CTX_secure_new());
    Bignum n = fromBytes(key.modulus);
    Bignum e = fromBytes(key.publicExponent);
    Bignum d = fromBytes(key.privateExponent);
    Bignum p(BN_new());
    Bignum q(BN_new());
    if (!ctx || !n || !e || !d || !p || !q) {
        return kInvalidAsymmetricKey;
    }
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    if (BN_is_zero(n.get()) || !BN_is_odd(n.get()) || !exponentsInvert(n.get(), e.get(), d.get(), ctx.get())
        || !calculate_primes(n.get(), e.get(), d.get(), p.get(), q.get(), ctx.get())) {
        return kInvalidAsymmetricKey;
    }
    std::vector<unsigned char> first;
    std::vector<unsigned char> second;
    if (!toBytes(p.get(), first) || !toBytes(q.get(), second)) {
        OPENSSL_cleanse(first.data(), first.size());
        return kInvalidAsymmetricKey;
    }
    key.prime1.swap(first);
    key.prime2.swap(second);
    OPENSSL_cleanse(first.data(), first.size());
    OPENSSL_cleanse(second.data(), second.size());
    return kSuccess;
}

} // namespace Brix3
