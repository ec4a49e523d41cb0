#pragma once

#include "handshake/RandomGenerator.h"

namespace quilox
{
// 16-byte nonces from OpenSSL's random generator.
class NonceGenerator : public RandomGenerator<16>
{
public:
    std::array<unsigned char, 16> get() override;
};
} // namespace quilox
