/*
 * Gives the login code a narrow interface to the token manager, holding nothing but a reference to
 * it, so the manager must outlive this object.
 */
#pragma once

#include "tokens/ClientTokenManager.h"
#include "tokens/CurrentToken.h"

namespace quilox
{
// The login's view of the client token manager's current token.
class ClientCurrentToken : public CurrentToken
{
public:
    explicit ClientCurrentToken(ClientTokenManager& manager) : mManager(manager) {}

    // This is the manager's own mutex. Hold it across several calls that must see the same token.
    std::recursive_mutex& getMutex() override { return mManager.getMutex(); }
    void encryptByAuthenticationKey(bool forZone, std::uint8_t n, unsigned char* buffer, std::size_t length) override;
    std::string name() const override;
    void setName(const std::string& name) override;
    std::string typeText() const override;
    std::uint32_t typeNumber() const override;
    bool isAutoLogin() const override;
    std::string serialNumber() const override;
    bool getForceChangePin() const override;

private:
    ClientTokenManager& mManager;
};
} // namespace quilox
