/*
 * Keeps one state per zone and reports the moment when the last active one ends.
 */
#include "console/ZoneActivity.h"

#include <algorithm>

#include "notices/UserInterfaceMessage.h"

namespace quilox
{
bool ZoneActivity::notice(unsigned id, std::uint8_t zone)
{
    // The mask keeps the index inside the 16 slots: 0x13 lands in slot 3.
    const std::size_t z = zone & 0x0f;
    switch (id)
    {
    case MessageID::Connecting:
        if (mZones[z] != State::Stopped)
            mZones[z] = State::Active;
        return false;
    case MessageID::ChangeUiStateToReconnected:
        mZones[z] = State::Active;
        return false;
    case MessageID::Disconnected:
        // The Active test comes first so that a late Disconnected cannot turn Stopped into Ended,
        // which would let a later Connecting revive the zone.
        return mZones[z] == State::Active && end(z, State::Ended);
    case MessageID::ChangeUiStateToDisconnected:
        return end(z, State::Stopped);
    default:
        return false;
    }
}

bool ZoneActivity::end(std::size_t zone, State to)
{
    const bool wasActive = mZones[zone] == State::Active;
    mZones[zone] = to;
    return wasActive && activeZones() == 0;
}

unsigned ZoneActivity::activeZones() const
{
    return static_cast<unsigned>(std::count(mZones.begin(), mZones.end(), State::Active));
}
} // namespace quilox
