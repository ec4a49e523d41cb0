/*
 * Handles the notices sent to the console and keeps a bit mask of the zones in use. Log and
 * connected notices are printed, while connecting and disconnected notices set and clear a zone's
 * bit. When the last bit is cleared, the terminate callback runs. The payload's type follows from
 * the message id, and sendMessage() frees the payload at its end, so callers must not use it
 * afterwards.
 */
#include "UiHost.h"

#include <bitset>

#include "UserInterfaceMessage.h"

namespace quilox
{
UiHost::UiHost(std::function<void()> terminate, std::ostream& out) : mTerminate(std::move(terminate)), mOut(out) {}

std::uint8_t UiHost::activeZones() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<std::uint8_t>(std::bitset<16>(mZones).count());
}

void UiHost::sendMessage(void* payload, unsigned id)
{
    switch (id)
    {
    case MessageID::Log:
    {
        const auto* log = static_cast<const WindowMessageLog*>(payload);
        UserInterfaceMessage::printLog(static_cast<spdlog::level::level_enum>(log->level), log->unit, log->text, mOut);
        break;
    }
    case MessageID::Connected:
    {
        const auto* c = static_cast<const ConnectionMessage*>(payload);
        UserInterfaceMessage::printLog(spdlog::level::info, c->zone,
                                       "User " + std::to_string(c->userId) + " is connected to " + c->serverName +
                                           " (" + c->serverIp + ")",
                                       mOut);
        break;
    }
    case MessageID::Connecting:
    {
        const auto zone = *static_cast<const std::uint8_t*>(payload) & 0x0f;
        std::lock_guard<std::mutex> lock(mMutex);
        // For zone 2 this sets the value 4; setting it again changes nothing.
        mZones = static_cast<std::uint16_t>(mZones | 1u << zone);
        break;
    }
    case MessageID::Disconnected:
    {
        const auto zone = *static_cast<const std::uint8_t*>(payload) & 0x0f;
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Only a bit that was set can make this the last zone, so a repeated notice does not
            // call terminate again.
            if (mZones & 1u << zone)
            {
                mZones = static_cast<std::uint16_t>(mZones & ~(1u << zone));
                last = mZones == 0;
            }
        }
        // Called after the mutex is released, so the callback may use activeZones() without a
        // deadlock.
        if (last && mTerminate)
            mTerminate();
        break;
    }
    default:
        break;
    }
    UserInterfaceMessage::freePayload(payload, id);
}
} // namespace quilox
