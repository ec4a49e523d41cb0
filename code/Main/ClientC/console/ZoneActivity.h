#pragma once

#include <array>
#include <cstdint>

namespace quilox
{
// What the console host knows of each zone from the connection notices: whether it is
// connecting or connected, ended by its connection, or stopped by the manager (a user's or the
// agent's disconnect, a logout, the exit). A zone counts once however many notices repeat.
class ZoneActivity
{
public:
    // Applies one notice (Connecting, Disconnected, ChangeUiStateToDisconnected or
    // ChangeUiStateToReconnected; others change nothing). True when this notice ended the last
    // zone that was connecting or connected.
    bool notice(unsigned id, std::uint8_t zone);
    unsigned activeZones() const;

private:
    enum class State : std::uint8_t
    {
        Unknown,
        Active,
        Ended,
        // Stopped by the manager: a late "connecting" of the cancelled connection is not a new
        // attempt; only a reconnect brings the zone back.
        Stopped,
    };
    bool end(std::size_t zone, State to);

    std::array<State, 16> mZones{};
};
} // namespace quilox
