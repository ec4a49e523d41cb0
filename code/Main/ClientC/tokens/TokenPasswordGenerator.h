#pragma once

#include <cstdint>
#include <memory>

#include "tokens/CurrentToken.h"
#include "handshake/PasswordGenerator.h"

namespace quilox
{
// The token encrypts the data under the zone's authentication key, holding the token mutex for
// the whole call. The key never leaves the token.
class TokenPasswordGenerator : public PasswordGenerator
{
public:
    TokenPasswordGenerator(std::shared_ptr<CurrentToken> token, std::uint8_t zone);

    void generate(Utilities::Binary& data) const override;

private:
    std::shared_ptr<CurrentToken> mToken;
    std::uint8_t mZone;
};
} // namespace quilox
