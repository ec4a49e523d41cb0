#include "ClientLinks.h"

#include "AgentPidReporter.h"

namespace quilox
{
ClientLinks::ClientLinks() : mPidReporter(std::make_shared<AgentPidReporter>()) {}

ClientLinks::~ClientLinks() = default;

std::shared_ptr<ClientPidReporter> ClientLinks::clientPidReporter() { return mPidReporter; }
} // namespace quilox
