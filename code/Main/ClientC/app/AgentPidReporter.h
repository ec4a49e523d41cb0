#pragma once

#include <memory>
#include <mutex>

#include "links/ClientAgentGrpcStub.h"
#include "connections/ManagerLinks.h"

namespace quilox
{
// The client's process id, told to the agent over its loopback link. The link is made at the
// first call, so a program without the agent's credentials still starts.
class AgentPidReporter : public ClientPidReporter
{
public:
    void setPID(std::int32_t pid) override;

private:
    std::mutex mMutex;
    std::shared_ptr<ClientAgentGrpcStub> mAgent;
};
} // namespace quilox
