#pragma once

#include "commands/Brix3KeyPairTlv.h"
#include "status/Brix3Codes.h"

#include <openssl/bn.h>

namespace Brix3 {

// Completes an RSA key pair that lacks its primes: they are computed from the modulus and the
// two exponents. First a random 32-bit value raised to the private and then the public exponent
// must come back unchanged. 0; the TLV code of a missing modulus or exponent; 4156 when the
// exponents do not belong together or the modulus cannot be factored.
Status evaluate_rsa_components(_AsymmetricKey& key);

// Factors n from x, a square root of 1 modulo n other than 1 and n - 1: p = gcd(x - 1, n) and
// q = n / p, the larger first. false when x yields no proper factor.
bool evaluate_pq(const BIGNUM* n, const BIGNUM* x, BIGNUM* p, BIGNUM* q, BN_CTX* ctx);

// Factors n knowing e and d: with e * d - 1 = 2^t * r (r odd), some power g^(r * 2^i) of a
// random g is a square root of 1 other than 1 and n - 1. false when none is found.
bool calculate_primes(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, BIGNUM* p, BIGNUM* q, BN_CTX* ctx);

} // namespace Brix3
