#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/AgentPidReporter.h"
#include "tokens/ClientTokenAccess.h"
#include "connections/ConnectionPortsFactory.h"
#include "secondfactor/MfaAnswers.h"
#include "handshake/ServerTrustStore.h"
#include "app/ProgramLinks.h"
#include "policies/ServiceHandler.h"

namespace quilox
{
// The links of the client program: each connection's tunnel view, policies, health checks, host
// records and scripts, client options, second factor and session, over the program's shared
// links, and the certificate login over the current token.
class ClientLinks : public ConnectionPortsFactory
{
public:
    ClientLinks();
    ~ClientLinks() override;

    void bind(const Callbacks& callbacks) override;
    void unbind() override;

    std::shared_ptr<TunnelPort> tunnel(const ConnectionInfo& info, std::shared_ptr<const ConnectionUser> user) override;
    std::shared_ptr<ClientOptionsPort> clientOptions(const ConnectionInfo& info,
                                                     std::shared_ptr<const ConnectionUser> user) override;
    std::shared_ptr<HealthCheckPort> healthCheck(const ConnectionInfo& info,
                                                 std::shared_ptr<const ConnectionUser> user) override;
    std::shared_ptr<PolicyPort> policies(const ConnectionInfo& info,
                                         std::shared_ptr<const ConnectionUser> user) override;
    std::shared_ptr<DnsScriptPort> dnsScripts(const ConnectionInfo& info,
                                              std::shared_ptr<const ConnectionUser> user) override;
    std::shared_ptr<MfaPort> mfa(const ConnectionInfo& info, std::shared_ptr<const ConnectionUser> user) override;
    std::shared_ptr<SessionPort> session(const ConnectionInfo& info,
                                         std::shared_ptr<const ConnectionUser> user) override;
    std::shared_ptr<CertificateLoginPort> certificateLogin(const ConnectionInfo& info,
                                                           std::shared_ptr<const ConnectionUser> user) override;

    std::shared_ptr<TunnelServiceLink> tunnelService() override { return mProgram; }
    std::shared_ptr<LogoutSender> logoutSender() override { return mProgram; }
    std::shared_ptr<ClientPidReporter> clientPidReporter() override { return mPidReporter; }
    std::shared_ptr<MfaAnswers> mfaAnswers() override { return mAnswers; }

private:
    // The one services list of a connection, shared by its policies and its host records.
    std::shared_ptr<ServiceHandler> servicesOf(const std::shared_ptr<const ConnectionUser>& user);
    static std::uint16_t tokenTunnelPort();

    const std::shared_ptr<ProgramLinks> mProgram;
    const std::shared_ptr<AgentPidReporter> mPidReporter;
    const std::shared_ptr<MfaAnswers> mAnswers;
    std::mutex mMutex;
    std::unique_ptr<ClientTokenAccess> mTokens;
    std::shared_ptr<const ServerTrustStore> mTrustStore;
    std::vector<std::pair<std::weak_ptr<const ConnectionUser>, std::weak_ptr<ServiceHandler>>> mServices;
};
} // namespace quilox
