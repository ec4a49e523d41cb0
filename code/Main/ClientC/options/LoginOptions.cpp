#include "options/LoginOptions.h"

namespace quilox
{
LoginOptions::LoginOptions(std::shared_ptr<const ConnectionUser> user, std::uint8_t zone, ClientRunningMode mode,
                           TokenAccessPort& tokens)
    : mUser(std::move(user)), mZone(zone), mMode(mode), mTokens(tokens),
      mOptions(std::make_unique<ClientOptionsHandler>(mode, tokens)),
      mNeighbors(std::make_unique<ServerNeighborHandler>(mUser->userId(), zone, mode, tokens))
{
}

void LoginOptions::parseClientOptions(const Message& message)
{
    mOptions = std::make_unique<ClientOptionsHandler>(mMode, mTokens);
    mOptions->parseMessage(message);
}

void LoginOptions::applyClientOptions()
{
    mOptions->apply();
}

void LoginOptions::parseServerNeighbors(const Message& message)
{
    mNeighbors = std::make_unique<ServerNeighborHandler>(mUser->userId(), mZone, mMode, mTokens);
    mNeighbors->parseMessage(message);
}

void LoginOptions::applyServerNeighbors()
{
    mNeighbors->apply();
}
} // namespace quilox
