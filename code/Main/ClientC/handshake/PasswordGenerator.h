#pragma once

#include "Utilities/Binary.h"

namespace quilox
{
// Turns the handshake digest into the password the keys are stretched from.
class PasswordGenerator
{
public:
    virtual ~PasswordGenerator() = default;
    // Transforms data in place; the length does not change.
    virtual void generate(Utilities::Binary& data) const = 0;
};
} // namespace quilox
