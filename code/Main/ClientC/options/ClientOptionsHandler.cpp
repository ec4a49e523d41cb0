#include "options/ClientOptionsHandler.h"

#include <Poco/Exception.h>

#include "clientinfo/ClientRunningMode.h"
#include "framing/PayloadParse.h"
#include "QuiloxToken.h"
#include "notices/UserInterfaceMessage.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
std::string enabledText(bool value)
{
    return value ? "Enabled" : "Disabled";
}
} // namespace

ClientOptionsHandler::ClientOptionsHandler(ClientRunningMode mode, TokenAccessPort& tokens)
    : mMode(mode), mTokens(tokens)
{
}

QuiloxToken& ClientOptionsHandler::token() const
{
    QuiloxToken* current = mTokens.currentToken();
    if (current == nullptr)
        throw Poco::NullPointerException("No token is chosen.");
    return *current;
}

void ClientOptionsHandler::parseMessage(const Message& message)
{
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    const auto options = parsePayload<messages::ClientOptionsMessage>(message);
    mKeepAlive = options.enable_keep_alive();
    mLockToken = options.lock_token();
    // A token that logs in by itself is never forced to a new PIN.
    mForceChangePin = options.force_change_pin() && !token().isAutoLogin();
    if (options.has_pin_policy())
    {
        mForcePinComplexity = options.pin_policy().force_pin_complexity();
        mMinPinLength = static_cast<std::uint8_t>(options.pin_policy().min_pin_length() & 0xFF);
    }
    mNotifyUpdates = options.enable_notify_updates();
    mUpdateEnabled = options.is_update_enable();
}

void ClientOptionsHandler::apply()
{
    checkLockToken();
    if (mustPinPolicyUpdated())
        updatePinPolicy();
}

void ClientOptionsHandler::checkLockToken() const
{
    if (mMode == ClientRunningMode::WithoutAgent)
        return;
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    QuiloxToken& current = token();
    if (current.isTokenLocked() == mLockToken)
        return;
    current.lockToken(mLockToken);
    current.writeBitwiseFields();
    UserInterfaceMessage::applyTokenLocked(mLockToken);
}

bool ClientOptionsHandler::mustPinPolicyUpdated()
{
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    QuiloxToken& current = token();
    writeLogLine(spdlog::level::trace,
                 format("Current change PIN status for this token: %s, Received change PIN status: %s",
                        enabledText(current.getForceChangePIN()), enabledText(mForceChangePin)));
    return current.getForceChangePIN() != mForceChangePin || current.getForcePinComplexity() != mForcePinComplexity ||
           current.getMinPinLength() != mMinPinLength;
}

void ClientOptionsHandler::updatePinPolicy()
{
    if (mMode == ClientRunningMode::WithoutAgent)
        return;
    try
    {
        std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
        QuiloxToken& current = token();
        current.setForceChangePIN(mForceChangePin);
        current.setForcePinComplexity(mForcePinComplexity);
        current.setMinPinLength(mMinPinLength);
        current.writeBitwiseFields();
        writeLogLine(spdlog::level::trace, format("Set Force Change PIN on Token: %s, Applied value: %s",
                                                  enabledText(current.getForceChangePIN()),
                                                  enabledText(mForceChangePin)));
    }
    catch (const Poco::Exception& e)
    {
        writeLogLine(spdlog::level::err, getExceptionMessage(e));
    }
    catch (const std::exception& e)
    {
        writeLogLine(spdlog::level::err, std::string(e.what()));
    }
}
} // namespace quilox
