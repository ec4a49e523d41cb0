#pragma once

#include <cstdint>
#include <memory>

#include "links/ClientAgentGrpcStub.h"
#include "clientinfo/ClientRunningMode.h"
#include "login/ConnectionPorts.h"
#include "checks/DnsHandler.h"
#include "checks/ScriptHandler.h"
#include "policies/ServiceHandler.h"

namespace quilox
{
// One connection's host records and scripts in the order the login drives them: the records
// go to the services list before they are applied; the configured scripts run around the
// connection.
class DnsScriptHandler : public DnsScriptPort
{
public:
    DnsScriptHandler(std::shared_ptr<ClientAgentGrpcStub> agent, std::shared_ptr<ServiceHandler> services,
                     ClientRunningMode mode, std::shared_ptr<const ConnectionUser> user, std::uint8_t zone,
                     ScriptSettings settings, ScriptHandler::Runner runner = ScriptHandler::Runner());

    void parseDnsMessage(const Message& message, std::uint32_t& count) override { mDns.parseMessage(message, count); }
    void applyDns(std::uint32_t localIp) override;
    void removeAppliedDnses(std::uint32_t localIp) override { mDns.removeAppliedDnses(localIp); }
    void parseScriptMessage(const Message& message, std::uint32_t& count) override
    {
        mScripts.parseMessage(message, count);
    }
    void applyScripts() override { mScripts.apply(); }
    void runScript(Script script) override;

private:
    const std::shared_ptr<ServiceHandler> mServices;
    DnsHandler mDns;
    ScriptHandler mScripts;
};
} // namespace quilox
