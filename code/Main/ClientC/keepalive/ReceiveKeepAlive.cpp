/*
 * Turns datagrams from registered servers into updates of the user holder and calls to the
 * notifications. listenOn() ties a socket to this receiver, and parseReceivedMessage() then picks
 * the handler by frame type; other types are dropped. Keep-alives and logouts take effect only
 * after the user was found and the HMAC in the message matched the one stored for that user.
 */
#include "keepalive/ReceiveKeepAlive.h"

#include "Config/ErrorMessageTranslator.h"
#include "framing/PayloadParse.h"
#include "Protocol/KeepAliveAuthenticator.h"
#include "Protocol/LogoutReason.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
void logUser(spdlog::level::level_enum level, const std::string& text, std::uint32_t userId, std::uint8_t zone)
{
    writeLogLine(level, Loggable::message(text, userId, 0, zone));
}
} // namespace

ReceiveKeepAlive::ReceiveKeepAlive(std::shared_ptr<KeepAliveTimeHolder> holder) : mHolder(std::move(holder))
{
}

// The stop flag is tested first, so a stopped receiver refuses a sender without asking the holder.
bool ReceiveKeepAlive::isRegisteredServer(const std::string& senderIp) const
{
    return !mStopped.load() && !senderIp.empty() && mHolder->isServerIpExists(senderIp);
}

// Both callbacks capture this receiver by plain pointer, so it must outlive the socket's use of
// them.
void ReceiveKeepAlive::listenOn(KeepAliveSocket& socket)
{
    socket.setSenderFilter([this](const std::string& sender) { return isRegisteredServer(sender); });
    socket.setRecvNotification(
        [this](const Message& message, const std::string& sender) { parseReceivedMessage(message, sender); });
}

void ReceiveKeepAlive::parseReceivedMessage(const Message& message, const std::string& senderIp)
{
    // Repeats the socket's filter, because this method is public and can be called without it, and
    // because stop() may be called between the filter and this point.
    if (!isRegisteredServer(senderIp))
        return;
    switch (message.getType())
    {
    case FrameType::KeepAlive: receiveKeepAlive(message); break;
    case FrameType::AdminBroadcast: parsePayload<messages::AdminBroadcastMessage>(message); break;
    case FrameType::Logout: receiveLogout(message); break;
    case FrameType::GatewayActivityChanged: receiveGatewayActivity(message); break;
    default: break;
    }
}

void ReceiveKeepAlive::receiveKeepAlive(const Message& message)
{
    const auto keepAlive = parsePayload<messages::KeepAliveMessage>(message);
    KeepAliveTimeHolder::UserInfo user;
    if (!mHolder->findUser(keepAlive.id(), user))
    {
        // The id matched no user, so there is no zone to log and 255 is passed in its place.
        logUser(spdlog::level::trace, "Keep-alive user ID is wrong.", keepAlive.id(), 255);
        return;
    }
    if (!KeepAliveAuthenticator::matches(user.hmac, keepAlive.user_hmac()))
    {
        logUser(spdlog::level::trace, "Keep-alive is not authorized.", user.userId, user.zone);
        return;
    }
    // Reached only after both checks, so a keep-alive with an unknown id or a wrong HMAC does not
    // count as an answer and cannot put off the user's time-out.
    mHolder->updateUserTime(user.userId);
    logUser(spdlog::level::trace, "Keep-alive message received.", user.userId, user.zone);
}

void ReceiveKeepAlive::receiveLogout(const Message& message)
{
    const auto logout = parsePayload<messages::LogoutMessage>(message);
    KeepAliveTimeHolder::UserInfo user;
    if (!mHolder->findUser(logout.id(), user))
    {
        logUser(spdlog::level::trace, "Logout user ID is wrong.", logout.id(), 255);
        return;
    }
    if (!KeepAliveAuthenticator::matches(user.hmac, logout.user_hmac()))
    {
        logUser(spdlog::level::trace, "Logout is not authorized.", user.userId, user.zone);
        return;
    }
    // The server's reason text fills the placeholder as it stands, never read as a format, and
    // without control characters.
    logUser(spdlog::level::err, LogoutReason::text(logout.reason(), removeControlCharacters(logout.logout_reason())),
            user.userId, user.zone);
    // At most one notification is called. A reason that asks for a reconnect falls back to the
    // logout notification when no reconnect notification is set: reason 5 with mReconnect empty
    // calls mLogout.
    if (LogoutReason::of(logout.reason()).then == LogoutReason::Then::Reconnect && mReconnect)
        mReconnect(user.zone, user.userId);
    else if (mLogout)
        mLogout(user.zone, user.userId);
}

void ReceiveKeepAlive::receiveGatewayActivity(const Message& message)
{
    const auto change = parsePayload<messages::GatewayActivityChangedMessage>(message);
    std::vector<AddressV4> addresses;
    std::string list;
    for (const auto& access : change.access_addresses())
    {
        addresses.emplace_back(access.ip(), static_cast<std::uint16_t>(access.port()));
        // The comma goes before each address but the first, so two addresses give "a,b" and none
        // gives an empty pair of brackets in the log.
        if (!list.empty())
            list += ",";
        list += addresses.back().toString(AddressV4::Type::NetworkOrder);
    }
    writeLogLine(change.is_active() ? spdlog::level::info : spdlog::level::warn,
                 format("%s gateway with address [%s] %s.", removeControlCharacters(change.name()), list,
                        std::string(change.is_active() ? "activated" : "deactivated")));
    // The change is logged even when nobody listens. The test is needed because calling an empty
    // std::function throws std::bad_function_call.
    if (mGateway)
        mGateway(change.user_id(), addresses, change.is_active());
}
} // namespace quilox
