#pragma once

#include <array>
#include <cstddef>

namespace quilox
{
// A source of fixed-size random values.
template <std::size_t N>
class RandomGenerator
{
public:
    virtual ~RandomGenerator() = default;
    virtual std::array<unsigned char, N> get() = 0;
};
} // namespace quilox
