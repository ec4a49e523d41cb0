#include "checks/HealthCheckHandler.h"

#include <unistd.h>

#include "Config/ErrorMessageTranslator.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "framing/PayloadParse.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
constexpr std::uint32_t kDroppedCategory = 3;
constexpr std::uint32_t kUserCategory = 6;
constexpr std::uint32_t kRemoteConnectionCategory = 10;

// Why a rule from the server cannot be used; empty when it can.
std::string refusal(const messages::HealthCheckRule& rule)
{
    if (rule.category() > 0xFF || rule.action() > 0xFF || rule.type() > 0xFF)
        return "category, action or type out of range";
    if (rule.parameters().size() > HealthCheckHandler::kMaxParameters)
        return "parameters too long";
    if (rule.parameters().find('\0') != std::string::npos)
        return "parameters hold a zero byte";
    return std::string();
}
} // namespace

HealthCheckHandler::HealthCheckHandler(std::shared_ptr<ClientAgentGrpcStub> agent, ClientRunningMode mode,
                                       std::shared_ptr<const ConnectionUser> user, std::uint8_t zone,
                                       LoginName loginName)
    : mAgent(std::move(agent)), mDisabled(mode == ClientRunningMode::WithoutAgent), mUser(std::move(user)), mZone(zone),
      mLoginName(std::move(loginName))
{
}

bool HealthCheckHandler::isWarningRule(std::uint32_t category, std::uint32_t action)
{
    switch (category)
    {
    case 1: case 6: case 8: case 10: case 13:
        return action == 2;
    case 5:
        return action == 2 || action == 4;
    default:
        return false;
    }
}

bool HealthCheckHandler::isPreventRule(std::uint32_t category, std::uint32_t action)
{
    switch (category)
    {
    case 1: case 6: case 8: case 10: case 13:
        return action == 3;
    case 5:
        return action == 3 || action == 5;
    default:
        return false;
    }
}

void HealthCheckHandler::parseMessage(const Message& message, std::uint32_t& count)
{
    const auto proto = parsePayload<messages::HealthCheckMessage>(message);
    count = static_cast<std::uint32_t>(proto.rules_size());
    mCheckRules.clear();
    mCommandRules.clear();
    for (const auto& rule : proto.rules())
    {
        if (rule.category() == kDroppedCategory)
            continue;
        const std::string reason = refusal(rule);
        if (!reason.empty())
        {
            writeLogLine(spdlog::level::warn,
                         Loggable::message(Loggable::format("Health check rule [%s] refused: %s.", rule.id(), reason),
                                           mUser->userId(), 0, mZone));
            continue;
        }
        client_agent_messages::HealthCheckRule out;
        out.set_id(rule.id());
        out.set_category(rule.category());
        out.set_action(rule.action());
        out.set_parameters(rule.parameters());
        out.set_type(rule.type());
        (rule.type() == 0 ? mCheckRules : mCommandRules).push_back(std::move(out));
    }
    mOsCheckResult = removeControlCharacters(proto.os_check_result());
}

client_agent_messages::HealthCheckRulesRequest HealthCheckHandler::request(
    const std::vector<client_agent_messages::HealthCheckRule>& rules) const
{
    client_agent_messages::HealthCheckRulesRequest out;
    for (const auto& rule : rules)
        *out.add_health_check_rules() = rule;
    out.set_zone_number(mZone);
    return out;
}

void HealthCheckHandler::completeUserTypeCommandNeedValues()
{
    for (auto& rule : mCheckRules)
    {
        if (rule.category() == kUserCategory)
            rule.set_parameters(rule.parameters() + "userName=" + getCurrentUserName() + ";");
    }
}

void HealthCheckHandler::completeRemoteConnectionTypeCommandNeedValues()
{
    for (auto& rule : mCheckRules)
    {
        if (rule.category() == kRemoteConnectionCategory)
            rule.set_parameters(rule.parameters() + "isRemote=" + getCurrentUserRemoteStatus() + ";");
    }
}

std::string HealthCheckHandler::getCurrentUserName() const
{
    if (mLoginName)
        return mLoginName();
    char name[256] = {};
    if (::getlogin_r(name, sizeof name) != 0 || name[0] == '\0')
        return "Unknown User";
    return name;
}

client_agent_messages::ResultSetOfCheckRules HealthCheckHandler::sendCheckRulesToAgent() const
{
    if (mDisabled)
        return {};
    return mAgent->applyCheckRules(request(mCheckRules), mUser->userId(), mZone);
}

void HealthCheckHandler::sendCommandRulesToAgent() const
{
    if (!mCommandRules.empty() && !mDisabled)
        mAgent->applyCommandRules(request(mCommandRules), mUser->userId(), mZone);
}

void HealthCheckHandler::apply()
{
    try
    {
        if (!mCheckRules.empty())
        {
            completeUserTypeCommandNeedValues();
            completeRemoteConnectionTypeCommandNeedValues();
            receiveResponse(sendCheckRulesToAgent());
        }
        else
        {
            mResponse.Clear();
            mResults.clear();
        }
        parseAgentResponse();
    }
    catch (const Poco::Exception&)
    {
        auto* failure = mResponse.add_responses();
        failure->set_id(0xFFFFFFFFu);
        failure->set_result(false);
        failure->set_response("Cannot apply health check rules because the ClientAgent service is not responding.");
        mResponse.set_is_prevent_occured(false);
        throw AgentNoResponseException();
    }
    sendCommandRulesToAgent();
}

void HealthCheckHandler::makeResponseForLoadTest()
{
    for (const auto& rule : mCheckRules)
    {
        HealthCheckRuleApplyResponse& result = mResults[rule.id()];
        result.id = rule.id();
        result.executedSuccessfully = result.matched = result.supported = true;
    }
}

void HealthCheckHandler::receiveResponse(const client_agent_messages::ResultSetOfCheckRules& results)
{
    mResults.clear();
    mResponse.Clear();
    if (mDisabled)
    {
        makeResponseForLoadTest();
        return;
    }
    for (const auto& answer : results.results())
    {
        if (answer.id() == 0)
            continue;
        HealthCheckRuleApplyResponse& result = mResults[answer.id()];
        result.id = answer.id();
        result.executedSuccessfully = answer.is_executed_successfully();
        result.matched = answer.is_matched();
        result.supported = answer.is_supported();
        result.serverMessage = answer.server_message();
        result.category = removeControlCharacters(answer.category());
        result.clientMessage = removeControlCharacters(answer.client_message());
        result.clientDetailMessage = removeControlCharacters(answer.client_detail_message());
    }
}

void HealthCheckHandler::parseAgentResponse()
{
    mAlarms.clear();
    mContinuous.clear();
    if (!mOsCheckResult.empty())
        mAlarms.emplace_back(spdlog::level::warn, "OS",
                             Loggable::format("%s is not compatible with organizational criteria.", "Operating System"),
                             mOsCheckResult);
    for (const auto& rule : mCheckRules)
    {
        const auto found = mResults.find(rule.id());
        if (found == mResults.end())
            break;
        HealthCheckRuleApplyResponse result = found->second;
        bool continuous = true;
        auto* response = mResponse.add_responses();
        response->set_id(rule.id());
        response->set_result(result.executedSuccessfully);
        if (!result.supported)
        {
            spdlog::level::warn << Loggable::message(result.clientMessage, mUser->userId(), 0, mZone);
            continuous = false;
        }
        else if (!result.executedSuccessfully || !result.matched)
        {
            if (isWarningRule(rule.category(), rule.action()))
            {
                mAlarms.emplace_back(spdlog::level::warn, result.category, result.clientMessage,
                                     result.clientDetailMessage);
            }
            else if (isPreventRule(rule.category(), rule.action()))
            {
                result.serverMessage = "User is not allowed to login because " + result.serverMessage;
                if (!result.clientMessage.empty())
                    result.clientMessage = "You are not allowed to login " + result.clientMessage;
                mAlarms.emplace_back(spdlog::level::err, result.category, result.clientMessage,
                                     result.clientDetailMessage);
                mResponse.set_is_prevent_occured(true);
                continuous = false;
            }
        }
        response->set_response(result.serverMessage);
        mContinuous[rule.id()] = continuous;
    }
}

bool HealthCheckHandler::continuousCheck() const
{
    if (mDisabled || mResponse.is_prevent_occured())
        return false;
    std::vector<client_agent_messages::HealthCheckRule> prevent;
    for (const auto& rule : mCheckRules)
    {
        const auto flag = mContinuous.find(rule.id());
        if (flag != mContinuous.end() && flag->second && isPreventRule(rule.category(), rule.action()))
            prevent.push_back(rule);
    }
    if (prevent.empty())
        return false;
    const bool started = mAgent->checkRulesContinuously(request(prevent), mUser->userId(), mZone);
    mContinuousStarted = started;
    return started;
}

void HealthCheckHandler::stopContinuousCheck()
{
    if (!mContinuousStarted)
        return;
    mContinuousStarted = false;
    mAgent->removeContinuousCheck(mZone);
}
} // namespace quilox
