#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "links/AgentThreadManager.h"

namespace quilox
{
// The agent's half of a connection's session: the continuous health checks' watchdog and the
// restart of the agent service (running mode 2). The keep-alive half forwards its two agent
// calls here.
class AgentSessionLink
{
public:
    using Restart = std::function<void()>;

    // The restart runs "systemctl restart quilox-agent" unless another is given.
    explicit AgentSessionLink(std::shared_ptr<AgentThreadManager> watchdog, Restart restart = Restart());

    void startContinuousHealthCheck(std::uint8_t zone) { mWatchdog->start(zone); }
    void restartAgentService();

private:
    const std::shared_ptr<AgentThreadManager> mWatchdog;
    const Restart mRestart;
};
} // namespace quilox
