#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <grpcpp/channel.h>

#include "links/LinkDeadlines.h"
#include "client_agent.grpc.pb.h"
#include "grpc/health/v1/health.grpc.pb.h"

namespace quilox
{
// The client's calls to the agent's ClientAgent service and its health service, each under its
// deadline. Holds no state between calls; shared by the handlers and the watchdog.
class ClientAgentGrpcStub
{
public:
    static constexpr const char* kServiceName = "quilox.client_agent_messages.ClientAgent";

    explicit ClientAgentGrpcStub(const std::shared_ptr<grpc::Channel>& channel,
                                 LinkDeadlines deadlines = LinkDeadlines::defaults());
    virtual ~ClientAgentGrpcStub() = default;

    // False (and a warning) on failure.
    virtual bool setHostDns(const client_agent_messages::setDnsRequest& request, std::uint32_t userId) const;
    virtual bool removeHostDns(std::uint32_t zone, std::uint32_t userId) const;
    virtual bool removeInterfaceDns(std::uint32_t zone, std::uint32_t interfaceIp, std::uint32_t userId) const;
    // AgentNoResponseException on failure.
    virtual client_agent_messages::ResultSetOfCheckRules applyCheckRules(
        const client_agent_messages::HealthCheckRulesRequest& request, std::uint32_t userId, std::uint8_t zone) const;
    // A failure is logged only.
    virtual void applyCommandRules(const client_agent_messages::HealthCheckRulesRequest& request, std::uint32_t userId,
                           std::uint8_t zone) const;
    virtual bool checkRulesContinuously(const client_agent_messages::HealthCheckRulesRequest& request,
                                std::uint32_t userId, std::uint8_t zone) const;
    // std::runtime_error on failure.
    virtual void removeContinuousCheck(std::uint8_t zone) const;
    void setPID(std::uint32_t pid) const;
    bool verifyAgentHealthStatus(const std::string& service) const;

private:
    bool dnsCall(const char* what, std::uint32_t userId, std::uint32_t zone, const grpc::Status& status) const;

    const LinkDeadlines mDeadlines;
    std::unique_ptr<client_agent_messages::ClientAgent::Stub> mStub;
    std::unique_ptr<grpc::health::v1::Health::Stub> mHealth;
};
} // namespace quilox
