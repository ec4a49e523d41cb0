#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "links/ClientAgentGrpcStub.h"
#include "links/ClientControl.h"
#include "links/WatchdogThread.h"

namespace quilox
{
// Checks the agent every period while some zone has continuous health checks on it; when the
// agent stops answering it logs those zones out (zones whose connection is gone are skipped)
// and ends. The next continuous check starts it again. Its thread is this object's.
class AgentThreadManager
{
public:
    AgentThreadManager(ClientControl& control, std::shared_ptr<ClientAgentGrpcStub> stub,
                       std::chrono::milliseconds period = std::chrono::milliseconds(10000));
    ~AgentThreadManager();
    AgentThreadManager(const AgentThreadManager&) = delete;
    AgentThreadManager& operator=(const AgentThreadManager&) = delete;

    void start(std::uint8_t zone);
    // Empties the zone set and joins the thread.
    void stop();
    bool isRunning() const { return mThread.isRunning(); }
    std::set<std::uint8_t> zones() const;
    // Logs out every zone of the set and empties it.
    void disconnect();

private:
    // One check; false ends the watchdog.
    bool run();

    ClientControl& mControl;
    const std::shared_ptr<ClientAgentGrpcStub> mStub;
    mutable std::mutex mMutex;
    std::set<std::uint8_t> mZones;
    WatchdogThread mThread;
};
} // namespace quilox
