#pragma once

#include <memory>

#include "ConnectionPorts.h"
#include "ManagerLinks.h"

namespace quilox
{
// Where the connection manager and the application get the links of the client: one method per
// link. The defaults are the links that are not there (AbsentLinks): each call does nothing,
// or refuses where an answer is needed, and says so once in the log.
class ConnectionPortsFactory
{
public:
    ConnectionPortsFactory();
    virtual ~ConnectionPortsFactory();

    virtual std::shared_ptr<TunnelPort> tunnel();
    virtual std::shared_ptr<ClientOptionsPort> clientOptions();
    virtual std::shared_ptr<HealthCheckPort> healthCheck();
    virtual std::shared_ptr<PolicyPort> policies();
    virtual std::shared_ptr<DnsScriptPort> dnsScripts();
    virtual std::shared_ptr<MfaPort> mfa();
    virtual std::shared_ptr<SessionPort> session();
    // Empty: type-4 zones fail to log in.
    virtual std::shared_ptr<CertificateLoginPort> certificateLogin();
    virtual std::shared_ptr<TunnelServiceLink> tunnelService();
    virtual std::shared_ptr<LogoutSender> logoutSender();
    virtual std::shared_ptr<ClientPidReporter> clientPidReporter();

private:
    std::shared_ptr<class AbsentLinks> mAbsent;
};
} // namespace quilox
