#pragma once

#include <memory>

#include "clientinfo/ClientRunningMode.h"
#include "login/ConnectionInfo.h"
#include "login/ConnectionPorts.h"
#include "login/ConnectionUser.h"
#include "keepalive/KeepAlivePorts.h"
#include "connections/ManagerLinks.h"
#include "secondfactor/MfaAnswers.h"

namespace quilox
{
class ClientControl;

// Where the connection manager and the application get the links of the client: one method per
// link. The defaults are the links that are not there (AbsentLinks): each call does nothing,
// or refuses where an answer is needed, and says so once in the log.
class ConnectionPortsFactory
{
public:
    // What the links call back: the application and its connection manager.
    struct Callbacks
    {
        ClientRunningMode mode;
        ClientControl& control;
        KeepAliveConnectionsPort& connections;
        GatewayActivityPort& gateways;
    };

    ConnectionPortsFactory();
    virtual ~ConnectionPortsFactory();

    // Called once the callbacks exist, before the first connection; unbind stops and joins every
    // thread of the links that may call them, and runs before they go.
    virtual void bind(const Callbacks& callbacks);
    virtual void unbind();

    // One connection's links: its zone record and servers, and its user id as the login sets it.
    virtual std::shared_ptr<TunnelPort> tunnel(const ConnectionInfo& info, std::shared_ptr<const ConnectionUser> user);
    virtual std::shared_ptr<ClientOptionsPort> clientOptions(const ConnectionInfo& info,
                                                             std::shared_ptr<const ConnectionUser> user);
    virtual std::shared_ptr<HealthCheckPort> healthCheck(const ConnectionInfo& info,
                                                         std::shared_ptr<const ConnectionUser> user);
    virtual std::shared_ptr<PolicyPort> policies(const ConnectionInfo& info,
                                                 std::shared_ptr<const ConnectionUser> user);
    virtual std::shared_ptr<DnsScriptPort> dnsScripts(const ConnectionInfo& info,
                                                      std::shared_ptr<const ConnectionUser> user);
    virtual std::shared_ptr<MfaPort> mfa(const ConnectionInfo& info, std::shared_ptr<const ConnectionUser> user);
    virtual std::shared_ptr<SessionPort> session(const ConnectionInfo& info,
                                                 std::shared_ptr<const ConnectionUser> user);
    // Empty: type-4 zones fail to log in.
    virtual std::shared_ptr<CertificateLoginPort> certificateLogin(const ConnectionInfo& info,
                                                                   std::shared_ptr<const ConnectionUser> user);

    // The program's links.
    virtual std::shared_ptr<TunnelServiceLink> tunnelService();
    virtual std::shared_ptr<LogoutSender> logoutSender();
    virtual std::shared_ptr<ClientPidReporter> clientPidReporter();
    // Where the user interface hands the second-factor answers; none without the second factor.
    virtual std::shared_ptr<MfaAnswers> mfaAnswers();

private:
    std::shared_ptr<class AbsentLinks> mAbsent;
};
} // namespace quilox
