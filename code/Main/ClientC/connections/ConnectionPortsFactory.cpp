/*
 * Supplies the default links by returning one shared AbsentLinks object under each interface it
 * implements, and null for the two it does not. A derived factory overrides only the links it
 * really has.
 */
#include "connections/ConnectionPortsFactory.h"

#include "connections/AbsentLinks.h"

namespace quilox
{
using User = std::shared_ptr<const ConnectionUser>;

// The header only forward-declares AbsentLinks; converting mAbsent to the interface pointers needs
// the full class, so these bodies belong here.
ConnectionPortsFactory::ConnectionPortsFactory() : mAbsent(std::make_shared<AbsentLinks>()) {}
ConnectionPortsFactory::~ConnectionPortsFactory() = default;

// Nothing to keep or join: AbsentLinks holds no callbacks and no threads.
void ConnectionPortsFactory::bind(const Callbacks&) {}
void ConnectionPortsFactory::unbind() {}

std::shared_ptr<TunnelPort> ConnectionPortsFactory::tunnel(const ConnectionInfo&, User) { return mAbsent; }
std::shared_ptr<ClientOptionsPort> ConnectionPortsFactory::clientOptions(const ConnectionInfo&, User)
{
    return mAbsent;
}
std::shared_ptr<HealthCheckPort> ConnectionPortsFactory::healthCheck(const ConnectionInfo&, User) { return mAbsent; }
std::shared_ptr<PolicyPort> ConnectionPortsFactory::policies(const ConnectionInfo&, User) { return mAbsent; }
std::shared_ptr<DnsScriptPort> ConnectionPortsFactory::dnsScripts(const ConnectionInfo&, User) { return mAbsent; }
std::shared_ptr<MfaPort> ConnectionPortsFactory::mfa(const ConnectionInfo&, User) { return mAbsent; }
std::shared_ptr<SessionPort> ConnectionPortsFactory::session(const ConnectionInfo&, User) { return mAbsent; }
std::shared_ptr<CertificateLoginPort> ConnectionPortsFactory::certificateLogin(const ConnectionInfo&, User)
{
    // AbsentLinks has no certificate login, so callers must check for null.
    return nullptr;
}
std::shared_ptr<TunnelServiceLink> ConnectionPortsFactory::tunnelService() { return mAbsent; }
std::shared_ptr<LogoutSender> ConnectionPortsFactory::logoutSender() { return mAbsent; }
std::shared_ptr<ClientPidReporter> ConnectionPortsFactory::clientPidReporter() { return mAbsent; }
// Null although mfa() returns an object, so test this pointer separately.
std::shared_ptr<MfaAnswers> ConnectionPortsFactory::mfaAnswers() { return nullptr; }
} // namespace quilox
