#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "links/AgentSessionLink.h"
#include "links/AgentThreadManager.h"
#include "links/ClientAgentGrpcStub.h"
#include "links/ClientPraxConnection.h"
#include "connections/ConnectionPortsFactory.h"
#include "keepalive/KeepAliveManager.h"
#include "keepalive/KeepAliveTimeHolder.h"

namespace quilox
{
// The links the whole program shares: the tunnel service with its watchdog, the agent with
// its watchdog, and keep-alive with its socket and threads. The two services' links are made
// on their first use (so a program without their credentials still starts and says why at
// login); keep-alive runs from bind to unbind, which joins every thread that calls back.
class ProgramLinks : public TunnelServiceLink, public LogoutSender
{
public:
    ProgramLinks() = default;
    // Unbinds.
    ~ProgramLinks() override;
    ProgramLinks(const ProgramLinks&) = delete;
    ProgramLinks& operator=(const ProgramLinks&) = delete;

    void bind(const ConnectionPortsFactory::Callbacks& callbacks);
    void unbind();

    // The running mode bound; Console before.
    ClientRunningMode mode() const;
    // Made on first need; Poco::IllegalStateException when not bound.
    std::shared_ptr<ClientPraxConnection> tunnelLink();
    // The agent stub, made on the first call; none in running mode 3, where nothing calls the agent.
    std::shared_ptr<ClientAgentGrpcStub> connectToAgent();
    std::shared_ptr<SessionPort> session();

    // Negotiates with the tunnel service and drops every policy it holds.
    void connect() override;
    void removeAllPolicies() override;
    void setPraxPort(std::uint16_t port) override;
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) override;
    void changeGatewayActivityStatus(const AddressV4& networkOrder, bool active) override;

    void sendLogout(std::uint32_t userId, const std::string& keepAliveHmac, const std::string& serverIp,
                    std::uint8_t type, const std::string& reason) override;

private:
    struct Bound
    {
        ClientRunningMode mode;
        ClientControl* control;
    };
    std::shared_ptr<AgentSessionLink> agentSession();

    mutable std::mutex mMutex;
    std::optional<Bound> mBound;
    std::shared_ptr<ClientPraxConnection> mTunnel;
    std::shared_ptr<ClientAgentGrpcStub> mAgent;
    std::shared_ptr<AgentThreadManager> mWatchdog;
    std::shared_ptr<AgentSessionLink> mAgentSession;
    std::shared_ptr<KeepAliveManager> mKeepAlive;
    std::shared_ptr<SessionPort> mSession;
};
} // namespace quilox
