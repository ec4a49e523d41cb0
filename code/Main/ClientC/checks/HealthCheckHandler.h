#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "links/ClientAgentGrpcStub.h"
#include "clientinfo/ClientRunningMode.h"
#include "login/ConnectionPorts.h"
#include "checks/HealthCheckRuleApplyResponse.h"
#include "messages.pb.h"

namespace quilox
{
// One login's health checks: the server's rules split into check rules (evaluated by the agent
// at once) and command rules (carried out by it), the agent's results turned into the response
// and the user's alarms, and afterwards the continuous check of the prevent rules.
class HealthCheckHandler : public HealthCheckPort
{
public:
    using LoginName = std::function<std::string()>;
    // Parameters longer than this are refused with the rule.
    static constexpr std::size_t kMaxParameters = 4096;

    HealthCheckHandler(std::shared_ptr<ClientAgentGrpcStub> agent, ClientRunningMode mode,
                       std::shared_ptr<const ConnectionUser> user,
                       std::uint8_t zone, LoginName loginName = LoginName());

    void parseMessage(const Message& message, std::uint32_t& count) override;
    void apply() override;
    std::string responsePayload() const override { return mResponse.SerializeAsString(); }
    std::vector<UserInterfaceMessage::AlarmMessage> getHealthCheckResponse() const override { return mAlarms; }
    bool continuousCheck() const override;
    void stopContinuousCheck() override;

    static bool isWarningRule(std::uint32_t category, std::uint32_t action);
    static bool isPreventRule(std::uint32_t category, std::uint32_t action);

    const std::vector<client_agent_messages::HealthCheckRule>& commandRules() const { return mCommandRules; }
    const messages::HealthCheckResponseMessage& response() const { return mResponse; }

    const std::vector<client_agent_messages::HealthCheckRule>& getCheckTypeRules() const { return mCheckRules; }
    const std::string& getOsCheckResult() const { return mOsCheckResult; }

    // The steps of apply().
    void completeUserTypeCommandNeedValues();
    void completeRemoteConnectionTypeCommandNeedValues();
    // The login name of the process; "Unknown User" when it cannot be read.
    std::string getCurrentUserName() const;
    // The workstation is used at its console.
    static std::string getCurrentUserRemoteStatus() { return "Console"; }
    client_agent_messages::ResultSetOfCheckRules sendCheckRulesToAgent() const;
    void sendCommandRulesToAgent() const;
    void receiveResponse(const client_agent_messages::ResultSetOfCheckRules& results);
    // Running mode 3: every check rule counts as passed.
    void makeResponseForLoadTest();
    void parseAgentResponse();

private:
    client_agent_messages::HealthCheckRulesRequest request(
        const std::vector<client_agent_messages::HealthCheckRule>& rules) const;

    const std::shared_ptr<ClientAgentGrpcStub> mAgent;
    const bool mDisabled;
    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint8_t mZone;
    const LoginName mLoginName;
    std::vector<client_agent_messages::HealthCheckRule> mCheckRules;
    std::vector<client_agent_messages::HealthCheckRule> mCommandRules;
    std::string mOsCheckResult;
    std::map<std::uint32_t, HealthCheckRuleApplyResponse> mResults;
    // Per check rule id: whether the agent can keep checking it (answered, supported, passed).
    std::map<std::uint32_t, bool> mContinuous;
    std::vector<UserInterfaceMessage::AlarmMessage> mAlarms;
    messages::HealthCheckResponseMessage mResponse;
    mutable bool mContinuousStarted = false;
};
} // namespace quilox
