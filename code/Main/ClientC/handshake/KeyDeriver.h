#pragma once

#include <utility>

#include "Utilities/Binary.h"

namespace quilox
{
// Derives the session key and the session MAC key.
class KeyDeriver
{
public:
    virtual ~KeyDeriver() = default;
    virtual std::pair<Utilities::Binary, Utilities::Binary> get(const Utilities::Binary& a,
                                                                const Utilities::Binary& b) = 0;
};

// K = PBKDF2-HMAC-SHA-256 over the upper-case hex text of a, salted with b, one iteration, twice the
// zelk2fast key length; the session key is its first half, the MAC key its second.
class PkiKeyDeriver : public KeyDeriver
{
public:
    std::pair<Utilities::Binary, Utilities::Binary> get(const Utilities::Binary& a,
                                                        const Utilities::Binary& b) override;
};
} // namespace quilox
