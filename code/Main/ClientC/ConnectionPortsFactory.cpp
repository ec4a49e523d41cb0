#include "ConnectionPortsFactory.h"

#include "AbsentLinks.h"

namespace quilox
{
ConnectionPortsFactory::ConnectionPortsFactory() : mAbsent(std::make_shared<AbsentLinks>()) {}
ConnectionPortsFactory::~ConnectionPortsFactory() = default;

std::shared_ptr<TunnelPort> ConnectionPortsFactory::tunnel() { return mAbsent; }
std::shared_ptr<ClientOptionsPort> ConnectionPortsFactory::clientOptions() { return mAbsent; }
std::shared_ptr<HealthCheckPort> ConnectionPortsFactory::healthCheck() { return mAbsent; }
std::shared_ptr<PolicyPort> ConnectionPortsFactory::policies() { return mAbsent; }
std::shared_ptr<DnsScriptPort> ConnectionPortsFactory::dnsScripts() { return mAbsent; }
std::shared_ptr<MfaPort> ConnectionPortsFactory::mfa() { return mAbsent; }
std::shared_ptr<SessionPort> ConnectionPortsFactory::session() { return mAbsent; }
std::shared_ptr<CertificateLoginPort> ConnectionPortsFactory::certificateLogin() { return nullptr; }
std::shared_ptr<TunnelServiceLink> ConnectionPortsFactory::tunnelService() { return mAbsent; }
std::shared_ptr<LogoutSender> ConnectionPortsFactory::logoutSender() { return mAbsent; }
std::shared_ptr<ClientPidReporter> ConnectionPortsFactory::clientPidReporter() { return mAbsent; }
} // namespace quilox
