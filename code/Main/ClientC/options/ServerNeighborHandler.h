#pragma once

#include <cstdint>
#include <vector>

#include "Config/Loggable.h"
#include "framing/Message.h"
#include "Server.h"
#include "tokens/TokenAccessPort.h"
#include "Utilities/NonCopyable.h"

namespace quilox
{
enum class ClientRunningMode : std::uint8_t;

// The server list and selection mode of a zone sent at login, written to the current token
// when they differ from what it holds.
class ServerNeighborHandler : public Utilities::NonCopyable, public Loggable
{
public:
    // The server records a token holds.
    static constexpr std::size_t kMaximumServers = 12;

    ServerNeighborHandler(std::uint32_t userId, std::uint8_t zone, ClientRunningMode mode, TokenAccessPort& tokens);

    void parseMessage(const Message& message);
    void apply();

    void readZoneServers(std::vector<Server>& mine, std::vector<Server>& others) const;
    // When the list differs, the other zones' servers are appended to it, as many as the token holds.
    bool serversHasChanged();
    void writeServerNeighbors();
    void writeServerSelectionMode();

    const std::vector<Server>& newServers() const { return mServers; }
    std::uint8_t selectionMode() const { return mSelectionMode; }
    bool changed() const { return mChanged; }

private:
    QuiloxToken& token() const;
    void log(spdlog::level::level_enum level, const std::string& text) const;

    const std::uint32_t mUserId;
    const std::uint8_t mZone;
    const ClientRunningMode mMode;
    TokenAccessPort& mTokens;
    std::vector<Server> mServers;
    std::uint8_t mSelectionMode = 1;
    bool mChanged = false;
};
} // namespace quilox
