#include "tokens/TokenPasswordGenerator.h"

#include <Poco/Exception.h>

namespace quilox
{
TokenPasswordGenerator::TokenPasswordGenerator(std::shared_ptr<CurrentToken> token, std::uint8_t zone)
    : mToken(std::move(token)), mZone(zone)
{
}

void TokenPasswordGenerator::generate(Utilities::Binary& data) const
{
    if (!mToken)
        throw Poco::NotFoundException("No current token");
    std::lock_guard<std::recursive_mutex> lock(mToken->getMutex());
    mToken->encryptByAuthenticationKey(true, mZone, data.data(), data.length());
}
} // namespace quilox
