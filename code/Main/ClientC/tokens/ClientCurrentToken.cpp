/*
 * Forwards each call to the token selected in the manager at that moment and converts names
 * between UTF-8 and wide text. No token pointer is kept, so a new selection takes effect at the
 * next call. With no token selected, each of these methods lets the manager's
 * TokenNotFoundException through.
 */
#include "tokens/ClientCurrentToken.h"

#include "Utilities/TextConversions.h"

namespace quilox
{
void ClientCurrentToken::encryptByAuthenticationKey(bool forZone, std::uint8_t n, unsigned char* buffer,
                                                    std::size_t length)
{
    mManager.getCurrentToken()->encryptByAuthenticationKey(forZone, n, buffer, length);
}

std::string ClientCurrentToken::name() const { return Utilities::to_utf8(mManager.getCurrentToken()->name()); }

void ClientCurrentToken::setName(const std::string& name)
{
    mManager.getCurrentToken()->setName(Utilities::from_utf8(name));
}

std::string ClientCurrentToken::typeText() const
{
    return ClientTokenManager::getTokenTypeString(typeNumber());
}

std::uint32_t ClientCurrentToken::typeNumber() const
{
    return static_cast<std::uint32_t>(mManager.getCurrentToken()->type());
}

bool ClientCurrentToken::isAutoLogin() const { return mManager.getCurrentToken()->isAutoLogin(); }

std::string ClientCurrentToken::serialNumber() const
{
    const auto serial = mManager.getCurrentToken()->serialNumber();
    // The explicit length keeps zero bytes in the serial; the result is raw bytes, not hex text.
    return std::string(reinterpret_cast<const char*>(serial.data()), serial.length());
}

bool ClientCurrentToken::getForceChangePin() const { return mManager.getCurrentToken()->getForceChangePIN(); }
} // namespace quilox
