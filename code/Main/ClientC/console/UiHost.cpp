/*
 * Turns each notice from the connection code into console output, a zone state change or a
 * second-factor question. sendMessage picks the payload type from the id, handles the notice and
 * then frees the payload, so ids without a case cost nothing but that release. Connection notices
 * go through ZoneActivity under mMutex, and the one that ends the last active zone calls the
 * terminate callback.
 */
#include "console/UiHost.h"

#include "notices/UserInterfaceMessage.h"

namespace quilox
{
// mPrompt stays null here, so the second-factor notices are dropped and only their payloads are
// freed.
UiHost::UiHost(std::function<void()> terminate, std::ostream& out) : mTerminate(std::move(terminate)), mOut(out) {}

UiHost::UiHost(std::function<void()> terminate, std::ostream& out, std::shared_ptr<MfaAnswers> answers, int input)
    : mTerminate(std::move(terminate)), mOut(out), mPrompt(std::make_unique<ConsoleMfaPrompt>(std::move(answers), input, out))
{
}

std::uint8_t UiHost::activeZones() const
{
    // The lock keeps the count from being read while sendMessage changes a zone on another thread.
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<std::uint8_t>(mZones.activeZones());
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
    case MessageID::Disconnected:
    case MessageID::ChangeUiStateToDisconnected:
    case MessageID::ChangeUiStateToReconnected:
    {
        const auto zone = *static_cast<const std::uint8_t*>(payload);
        bool last = false;
        {
            // The lock covers only the state change. The callback runs after it is released,
            // because mMutex is not recursive and a callback that asked for activeZones() would
            // otherwise deadlock.
            std::lock_guard<std::mutex> lock(mMutex);
            last = mZones.notice(id, zone);
        }
        if (last && mTerminate)
            mTerminate();
        break;
    }
    case MessageID::ReadOtp:
        if (mPrompt)
        {
            const auto* otp = static_cast<const ReadOtpMessage*>(payload);
            mPrompt->askCode(otp->zone, otp->method, otp->phoneNumber, otp->seconds);
        }
        break;
    case MessageID::SelectMfaMethodOrCode:
        if (mPrompt)
        {
            const auto* methods = static_cast<const MfaMethodsMessage*>(payload);
            mPrompt->askMethodOrCode(methods->zone, methods->methods);
        }
        break;
    case MessageID::ShowPushNotificationDialog:
        // This payload is a 32-bit zone number, unlike the single byte of the connection notices,
        // so it must be read at full width before it is narrowed.
        if (mPrompt)
            mPrompt->announcePush(static_cast<std::uint8_t>(*static_cast<const std::uint32_t*>(payload)));
        break;
    case MessageID::SendQrCode:
        if (mPrompt)
            mPrompt->registrationNeedsGraphicalInterface();
        break;
    default:
        break;
    }
    // Shared exit of all cases, which is why they break instead of returning; a return would leak
    // the payload. Payload pointers must not be used beyond this point.
    UserInterfaceMessage::freePayload(payload, id);
}
} // namespace quilox
