#pragma once

#include <cstdint>
#include <memory>

#include "options/ClientOptionsHandler.h"
#include "login/ConnectionUser.h"
#include "login/ConnectionPorts.h"
#include "options/ServerNeighborHandler.h"
#include "tokens/TokenAccessPort.h"

namespace quilox
{
// A connection's client options and server neighbours: each message gets a handler of its own.
class LoginOptions : public ClientOptionsPort
{
public:
    LoginOptions(std::shared_ptr<const ConnectionUser> user, std::uint8_t zone, ClientRunningMode mode,
                 TokenAccessPort& tokens);

    void parseClientOptions(const Message& message) override;
    void applyClientOptions() override;
    // Before any options message: the handler's defaults.
    bool forceChangePin() const override { return mOptions->forceChangePin(); }
    bool isKeepAliveEnabled() const override { return mOptions->isKeepAliveEnabled(); }
    bool isNotifyUpdatesEnabled() const override { return mOptions->isNotifyUpdatesEnabled(); }
    void parseServerNeighbors(const Message& message) override;
    void applyServerNeighbors() override;

private:
    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint8_t mZone;
    const ClientRunningMode mMode;
    TokenAccessPort& mTokens;
    std::unique_ptr<ClientOptionsHandler> mOptions;
    std::unique_ptr<ServerNeighborHandler> mNeighbors;
};
} // namespace quilox
