#pragma once

#include <memory>
#include <string>
#include <vector>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include "links/ClientAgentGrpcStub.h"
#include "links/ClientControl.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace test
{
// A channel to a port nothing listens on, for stubs whose calls a test overrides.
inline std::shared_ptr<grpc::Channel> nowhere()
{
    // Creating a gRPC channel does not connect it, so this succeeds at once; only a call that is
    // not overridden would try the port.
    return grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials());
}

// The agent's calls, recorded and answered as set.
class RecordingAgent : public ClientAgentGrpcStub
{
public:
    RecordingAgent() : ClientAgentGrpcStub(nowhere()) {}

    bool setHostDns(const client_agent_messages::setDnsRequest& request, std::uint32_t) const override
    {
        dnsRequests.push_back(request);
        // The request is recorded whatever the answer, so a test can check what was sent in the
        // failing case too.
        return setSucceeds;
    }
    bool removeHostDns(std::uint32_t zone, std::uint32_t) const override
    {
        calls.push_back("removeHost " + std::to_string(zone));
        return true;
    }
    bool removeInterfaceDns(std::uint32_t zone, std::uint32_t, std::uint32_t) const override
    {
        calls.push_back("removeInterface " + std::to_string(zone));
        return true;
    }
    client_agent_messages::ResultSetOfCheckRules applyCheckRules(
        const client_agent_messages::HealthCheckRulesRequest& request, std::uint32_t, std::uint8_t) const override
    {
        // Recorded before the failure below, so that even a call that throws leaves its request
        // behind.
        checkRequests.push_back(request);
        if (fails)
            throw AgentNoResponseException();
        // A copy of everything answer() has gathered so far; results are not used up by a call.
        return results;
    }
    void applyCommandRules(const client_agent_messages::HealthCheckRulesRequest& request, std::uint32_t,
                           std::uint8_t) const override
    {
        commandRequests.push_back(request);
    }
    bool checkRulesContinuously(const client_agent_messages::HealthCheckRulesRequest& request, std::uint32_t,
                                std::uint8_t) const override
    {
        continuousRequests.push_back(request);
        return true;
    }
    void removeContinuousCheck(std::uint8_t zone) const override
    {
        calls.push_back("removeContinuous " + std::to_string(zone));
    }

    // Adds one result to the set that applyCheckRules() returns. Two calls before a check give two
    // results in that order; to start afresh, a test clears results itself.
    void answer(std::uint32_t id, bool executed, bool matched, bool supported, const std::string& server = "srv",
                const std::string& client = "cli")
    {
        auto* result = results.add_results();
        result->set_id(id);
        result->set_is_executed_successfully(executed);
        result->set_is_matched(matched);
        result->set_is_supported(supported);
        result->set_server_message(server);
        result->set_category("Process");
        result->set_client_message(client);
        result->set_client_detail_message("detail");
    }

    bool setSucceeds = true;
    bool fails = false;
    client_agent_messages::ResultSetOfCheckRules results;
    // The overridden methods are const, so the records they write have to be mutable.
    mutable std::vector<client_agent_messages::setDnsRequest> dnsRequests;
    mutable std::vector<client_agent_messages::HealthCheckRulesRequest> checkRequests;
    mutable std::vector<client_agent_messages::HealthCheckRulesRequest> commandRequests;
    mutable std::vector<client_agent_messages::HealthCheckRulesRequest> continuousRequests;
    // Removals as text in call order, such as "removeHost 3" and then "removeContinuous 3".
    // Requests in the other vectors have no order relative to these.
    mutable std::vector<std::string> calls;
};

// A client that asks nothing of the watchdogs' calls.
class NoControl : public ClientControl
{
public:
    void stopConnections() override {}
    void endProgram(int) override {}
    std::optional<std::uint32_t> findUserIdOfZone(std::uint8_t) override { return std::nullopt; }
    void logout(std::uint8_t, std::uint32_t) override {}
};
} // namespace test
} // namespace quilox
