#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>

namespace qcl {

// Uniform random bits drawn from OpenSSL's generator; throws std::runtime_error on failure.
class SecureRandomBits
{
public:
    using result_type = uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()();
};

// A value drawn uniformly from [lower, upper], both ends included.
template <typename T>
T uniformRandomInRange(T lower, T upper)
{
    if (lower > upper)
        throw std::invalid_argument("uniformRandomInRange: lower bound exceeds upper bound");
    SecureRandomBits bits;
    std::uniform_int_distribution<T> distribution(lower, upper);
    return distribution(bits);
}

} // namespace qcl
