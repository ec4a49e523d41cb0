#include "checks/DnsScriptHandler.h"

namespace quilox
{
DnsScriptHandler::DnsScriptHandler(std::shared_ptr<ClientAgentGrpcStub> agent, std::shared_ptr<ServiceHandler> services,
                                   ClientRunningMode mode, std::shared_ptr<const ConnectionUser> user,
                                   std::uint8_t zone, ScriptSettings settings, ScriptHandler::Runner runner)
    : mServices(std::move(services)), mDns(std::move(agent), mode, user, zone),
      mScripts(mode, std::move(settings), user, zone, std::move(runner))
{
}

void DnsScriptHandler::applyDns(std::uint32_t localIp)
{
    mServices->setDnses(mDns.getHostDnses());
    mDns.apply(localIp);
}

void DnsScriptHandler::runScript(Script script)
{
    switch (script)
    {
    case Script::PreConnect: mScripts.runPreconnectedScript(); break;
    case Script::Connected: mScripts.runConnectedScript(); break;
    case Script::Disconnected: mScripts.runDisconnectedScript(); break;
    }
}
} // namespace quilox
