#pragma once

#include <cstdint>
#include <optional>

namespace quilox
{
// What the link watchdogs may ask of the client: the connection manager's and the
// application's side. Called from a watchdog's thread; none of them may destroy the link
// whose watchdog calls it.
class ClientControl
{
public:
    virtual ~ClientControl() = default;
    virtual void stopConnections() = 0;
    // Asks the program to end with the status; returns at once.
    virtual void endProgram(int status) = 0;
    // The user id of the zone's live connection; none when the zone has no connection.
    virtual std::optional<std::uint32_t> findUserIdOfZone(std::uint8_t zone) = 0;
    virtual void logout(std::uint8_t zone, std::uint32_t userId) = 0;
};
} // namespace quilox
