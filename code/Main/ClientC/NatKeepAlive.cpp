/*
 * Sends a fixed two-byte payload to the server address of each enabled user, round after round, on
 * a background thread. The first round goes out at once, and the thread then sleeps until the
 * interval ends or stop() wakes it. The destructor calls stop(), so the thread does not outlive
 * the object.
 */
#include "NatKeepAlive.h"

#include <algorithm>

namespace quilox
{
// An interval of 0 is raised to 1, because a zero wait would make the loop send without a pause.
NatKeepAlive::NatKeepAlive(std::shared_ptr<KeepAliveSocket> socket, std::shared_ptr<KeepAliveTimeHolder> holder,
                           std::uint16_t interval, std::uint16_t serverPort, bool start)
    : mSocket(std::move(socket)), mHolder(std::move(holder)), mInterval(std::max<std::uint16_t>(interval, 1)),
      mServerPort(serverPort)
{
    if (start)
        mThread = std::thread([this] { sendNatKeepAlivePriodically(); });
}

NatKeepAlive::~NatKeepAlive()
{
    stop();
}

void NatKeepAlive::stop()
{
    {
        // The flag changes under the mutex; otherwise the thread could test it, miss the
        // notification and sleep a full interval.
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void NatKeepAlive::sendNatKeepAlivePriodically()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop)
    {
        lock.unlock();
        sendNatKeepAlives();
        lock.lock();
        mWake.wait_for(lock, mHolder->unit() * mInterval, [this] { return mStop; });
    }
}

void NatKeepAlive::sendNatKeepAlives()
{
    static const unsigned char kPayload[] = {0xFF, 0x00};
    for (const auto& entry : mHolder->getAllUsers())
    {
        const KeepAliveTimeHolder::UserInfo& user = entry.second;
        if (!user.enabled)
            continue;
        // Caught per user, so one failed send does not cost the remaining users theirs.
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
