/*
 * Keeps a set of zones and a periodic check of the agent that lasts as long as the set has
 * members. Starting adds a zone and starts the thread; a failed check takes the whole set and logs
 * its zones out through the client control. One mutex guards the set, and it is released before
 * calls that block or may come back here.
 */
#include "links/AgentThreadManager.h"

#include "Config/LogRouter.h"
#include "Config/Loggable.h"

namespace quilox
{
AgentThreadManager::AgentThreadManager(ClientControl& control, std::shared_ptr<ClientAgentGrpcStub> stub,
                                       std::chrono::milliseconds period)
    : mControl(control), mStub(std::move(stub)), mThread(period)
{
}

AgentThreadManager::~AgentThreadManager()
{
    stop();
}

void AgentThreadManager::start(std::uint8_t zone)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mZones.insert(zone);
    }
    // Called after the lock is released, as run() and disconnect() take the same mutex on the
    // watchdog's thread.
    mThread.start([this] { return run(); });
}

void AgentThreadManager::stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mZones.clear();
    }
    // Joining with mMutex held could deadlock, because a check in progress may be waiting for it.
    mThread.stop();
}

std::set<std::uint8_t> AgentThreadManager::zones() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mZones;
}

bool AgentThreadManager::run()
{
    if (mStub->verifyAgentHealthStatus(ClientAgentGrpcStub::kServiceName))
        return true;
    disconnect();
    spdlog::level::err << std::string("Quilox client agent service is not responding. Please reboot the system and "
                                      "try again. If the problem persists, please reinstall the program.");
    // A zone that started its checks during the logouts keeps a watchdog.
    std::lock_guard<std::mutex> lock(mMutex);
    return !mZones.empty();
}

void AgentThreadManager::disconnect()
{
    std::set<std::uint8_t> zones;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Swapping empties the set in one step. The logouts then run without the lock, and a zone
        // added meanwhile lands in the fresh set.
        zones.swap(mZones);
    }
    for (const std::uint8_t zone : zones)
    {
        // The try is inside the loop, so one zone's failed logout does not keep the others logged
        // in.
        try
        {
            const auto userId = mControl.findUserIdOfZone(zone);
            if (!userId)
            {
                writeLogLine(spdlog::level::info,
                             Loggable::message("The zone has no connection any more; nothing to log out.", 0, 0, zone));
                continue;
            }
            mControl.logout(zone, *userId);
        }
        catch (const std::exception& e)
        {
            writeLogLine(spdlog::level::err,
                         Loggable::message(std::string("Logging the zone out failed: ") + e.what(), 0, 0, zone));
        }
    }
}
} // namespace quilox
