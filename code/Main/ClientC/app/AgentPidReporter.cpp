/*
 * Creates the agent link once under the mutex and reports the process id through it.
 */
#include "app/AgentPidReporter.h"

#include <stdexcept>

#include "Protocol/LoopbackChannel.h"

namespace quilox
{
void AgentPidReporter::setPID(std::int32_t pid)
{
    // Checked first, because the cast below would turn -1 into 4294967295.
    if (pid < 0)
        throw std::invalid_argument("A process id is not negative.");
    std::shared_ptr<ClientAgentGrpcStub> agent;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mAgent)
            mAgent = std::make_shared<ClientAgentGrpcStub>(LoopbackChannel::create(LoopbackService::ClientAgent));
        agent = mAgent;
    }
    agent->setPID(static_cast<std::uint32_t>(pid));
}
} // namespace quilox
