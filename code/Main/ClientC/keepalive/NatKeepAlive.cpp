/*
 * Sends a two-byte datagram to the server of each enabled user, once per pass of an interval loop.
 * The loop exists only if the constructor was told to start it; otherwise the passes are made by
 * calling the sending method directly, and stop() then has nothing to do. A send that throws is
 * logged for its user and the pass goes on with the next one.
 */
#include "keepalive/NatKeepAlive.h"

#include <algorithm>

namespace quilox
{
// An interval of 0 is raised to 1, so the loop's wait is never shorter than one holder unit.
NatKeepAlive::NatKeepAlive(std::shared_ptr<KeepAliveSocket> socket, std::shared_ptr<KeepAliveTimeHolder> holder,
                           std::uint16_t interval, std::uint16_t serverPort, bool start)
    : mSocket(std::move(socket)), mHolder(std::move(holder)), mInterval(std::max<std::uint16_t>(interval, 1)),
      mServerPort(serverPort)
{
    if (start)
    {
        mLoop = std::make_unique<IntervalLoop>([this] { sendNatKeepAlivePriodically(); },
                                               [this] { return mHolder->unit() * mInterval; });
    }
}

NatKeepAlive::~NatKeepAlive()
{
    stop();
}

void NatKeepAlive::stop()
{
    if (mLoop)
        mLoop->stop();
}

void NatKeepAlive::sendNatKeepAlivePriodically()
{
    static const unsigned char kPayload[] = {0xFF, 0x00};
    for (const auto& entry : mHolder->getAllUsers())
    {
        const KeepAliveTimeHolder::UserInfo& user = entry.second;
        if (!user.enabled)
            continue;
        // The try stands inside the loop, so one unreachable server does not cost the remaining
        // users their datagram. Poco::Exception derives from std::exception, so its handler has to
        // come first for the error code to reach the log.
        try
        {
            mSocket->send(Utilities::Binary(kPayload, sizeof(kPayload)), user.serverIp, mServerPort);
            writeLogLine(spdlog::level::trace, Loggable::message("NAT Keep-alive message sent.", user.userId, 0, user.zone));
        }
        catch (const Poco::Exception& e)
        {
            writeLogLine(spdlog::level::err, Loggable::message("Sending NAT keep-alive failed.", user.userId,
                                                               static_cast<std::uint32_t>(e.code()), user.zone));
        }
        catch (const std::exception&)
        {
            writeLogLine(spdlog::level::err,
                         Loggable::message("Sending NAT keep-alive failed.", user.userId, 0, user.zone));
        }
    }
}
} // namespace quilox
