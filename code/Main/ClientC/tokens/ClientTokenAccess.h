#pragma once

#include "tokens/ClientTokenManager.h"
#include "tokens/TokenAccessPort.h"

namespace quilox
{
// The client token manager's current token behind the narrow port.
class ClientTokenAccess : public TokenAccessPort
{
public:
    explicit ClientTokenAccess(ClientTokenManager& manager) : mManager(manager) {}

    std::recursive_mutex& getMutex() override { return mManager.getMutex(); }
    QuiloxToken* currentToken() override;

private:
    ClientTokenManager& mManager;
};
} // namespace quilox
