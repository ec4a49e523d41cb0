/*
 * Checks the registered users once per interval and acts on the state the holder reports: an alive
 * user gets a keep-alive, an expired one is logged and handed to the reconnect notification, a
 * skipped one is left alone. Errors from sending or reconnecting are caught per user, so a pass
 * reaches the users after the failing one. Logout messages are sent on the caller's request over
 * the same socket, outside the loop.
 */
#include "keepalive/SendKeepAlive.h"

#include <algorithm>
#include <chrono>

#include "messages.pb.h"

namespace quilox
{
namespace
{
void logUser(spdlog::level::level_enum level, const std::string& text, const KeepAliveTimeHolder::UserInfo& user,
             std::uint32_t code = 0)
{
    writeLogLine(level, Loggable::message(text, user.userId, code, user.zone));
}
} // namespace

SendKeepAlive::SendKeepAlive(std::shared_ptr<KeepAliveSocket> socket, std::shared_ptr<KeepAliveTimeHolder> holder,
                             UserNotification reconnect, std::uint16_t serverPort, bool start)
    : mSocket(std::move(socket)), mHolder(std::move(holder)), mReconnect(std::move(reconnect)), mServerPort(serverPort)
{
    if (start)
    {
        // The wait is a function, not a fixed value, so a changed keep-alive interval counts from
        // the next time the loop calls it. An interval of 0 is taken as 1 to keep the wait from
        // being zero.
        mLoop = std::make_unique<IntervalLoop>([this] { checkAliveUserPriodically(); },
                                               [this] {
                                                   return mHolder->unit() *
                                                          std::max<std::uint16_t>(mHolder->keepAliveInterval(), 1);
                                               });
    }
}

SendKeepAlive::~SendKeepAlive()
{
    stop();
}

void SendKeepAlive::stop()
{
    if (mLoop)
        mLoop->stop();
}

void SendKeepAlive::checkAliveUserPriodically()
{
    for (const auto& entry : mHolder->getAllUsers())
    {
        const KeepAliveTimeHolder::UserInfo& user = entry.second;
        switch (mHolder->isUserExpiredTime(entry.first))
        {
        case KeepAliveTimeHolder::Expiry::Alive: sendAKeepAlive(user); break;
        case KeepAliveTimeHolder::Expiry::Expired:
        {
            // Starts from the entry at hand and is refreshed from the holder, so the times logged
            // below are the latest the holder has for this user.
            KeepAliveTimeHolder::UserInfo now = user;
            mHolder->findUser(entry.first, now);
            // Dividing one duration by another gives a plain count of units. With a unit of one
            // second held in whole milliseconds, 185400 ms since the last answer gives 185, which
            // std::to_string prints as 185.000000.
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     KeepAliveTimeHolder::Clock::now() - now.lastAnswer) /
                                 mHolder->unit();
            logUser(spdlog::level::err,
                    format("User logged out due to keep-alive timeout after %s. [Sent: %s, Received: %s].",
                           std::to_string(static_cast<double>(elapsed)), now.sent, now.received),
                    now);
            // The callback belongs to the caller and may throw; without this catch the users later
            // in the pass would get no keep-alive.
            try
            {
                if (mReconnect)
                    mReconnect(now.zone, now.userId);
            }
            catch (const std::exception& e)
            {
                logUser(spdlog::level::err, std::string("Reconnect after keep-alive timeout failed: ") + e.what(), now);
            }
            break;
        }
        case KeepAliveTimeHolder::Expiry::Skipped: break;
        }
    }
}

void SendKeepAlive::sendAKeepAlive(const KeepAliveTimeHolder::UserInfo& user)
{
    try
    {
        messages::KeepAliveMessage keepAlive;
        keepAlive.set_id(user.userId);
        keepAlive.set_user_hmac(user.hmac);
        mSocket->sendKeepAlive(keepAlive, FrameType::KeepAlive, user.serverIp, mServerPort);
        logUser(spdlog::level::trace, "Keep-alive message sent.", user);
    }
    catch (const Poco::Exception& e)
    {
        logUser(spdlog::level::err, "Sending keep-alive failed.", user, static_cast<std::uint32_t>(e.code()));
    }
    catch (const std::exception&)
    {
        logUser(spdlog::level::err, "Sending keep-alive failed.", user);
    }
}

// The HMAC and the address come from the caller; the holder is asked only for the zone in the log
// line. A failed send is not caught here: the exception reaches the caller and the "sent" line is
// not written.
void SendKeepAlive::sendLogoutMessage(std::uint32_t userId, const std::string& hmac, const std::string& serverIp,
                                      Message::Type type, const std::string& reasonText)
{
    messages::LogoutMessage logout;
    logout.set_id(userId);
    logout.set_user_hmac(hmac);
    logout.set_logout_reason(reasonText);
    mSocket->sendKeepAlive(logout, type, serverIp, mServerPort);
    writeLogLine(spdlog::level::debug, Loggable::message("Logout message sent.", userId, 0, mHolder->getUserZone(userId)));
}
} // namespace quilox
