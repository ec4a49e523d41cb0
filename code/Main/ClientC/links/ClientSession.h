#pragma once

#include <functional>
#include <memory>

#include "links/AgentSessionLink.h"
#include "keepalive/KeepAliveSessionPort.h"

namespace quilox
{
// The connections' session port of the program: keep-alive on the program's time holder, the
// agent's half on the agent link, which is made on its first use and is gone once the links
// stop (then the continuous checks are not watched any more).
class ClientSession : public KeepAliveSessionPort
{
public:
    using AgentLink = std::function<std::shared_ptr<AgentSessionLink>()>;

    ClientSession(std::shared_ptr<KeepAliveTimeHolder> holder, std::uint16_t localPort, AgentLink agent)
        : KeepAliveSessionPort(std::move(holder), localPort), mAgent(std::move(agent))
    {
    }

    void startContinuousHealthCheck(std::uint8_t zone) override
    {
        if (auto agent = mAgent())
            agent->startContinuousHealthCheck(zone);
    }
    void restartAgentService() override
    {
        if (auto agent = mAgent())
            agent->restartAgentService();
    }

private:
    const AgentLink mAgent;
};
} // namespace quilox
