#pragma once

#include "rules/AgentTasks.h"
#include "rules/NotSupportedTasks.h"
#include "rules/ProcessTasks.h"
#include "rules/UnknownTasks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quilox {
namespace client_agent_messages {
class HealthCheckRulesRequest;
class ResultSetOfCheckRules;
}  // namespace client_agent_messages

// Rules by zone and their run through the task of each rule's category.
class HealthCheckRuleExecutor : public Loggable {
public:
    // The first rule that did not match in a continuous check: its zone and texts.
    struct Failure {
        std::uint32_t zone = 0;
        ResultBuilder::Messages messages;
    };

    explicit HealthCheckRuleExecutor(const ProcessHandler& processes);
    HealthCheckRuleExecutor(const ProcessHandler& processes, const client_agent_messages::HealthCheckRulesRequest& request);

    // Appends the request's rules to its zone's list.
    void addRules(const client_agent_messages::HealthCheckRulesRequest& request);
    // Runs one rule with the owned result. No exception leaves it: an unsupported
    // category and any failure of a task become the rule's result.
    void executeRule(const HealthCheckRule& rule);
    const ResultBuilder& result() const { return result_; }

    // One result per rule of the zone, in order. False when cancelled() turned true
    // before a rule; the results so far stay in the reply.
    bool applyCheckRules(client_agent_messages::ResultSetOfCheckRules& reply, const std::function<bool()>& cancelled,
                         std::uint32_t zone);
    void applyCommandRules(std::uint32_t zone);
    // Zones in ascending order, rules in order: the first rule that does not match.
    // A rule that checks nothing (a start, an unknown or unsupported category) passes.
    std::optional<Failure> checkAllZones();

    void removeZone(std::uint32_t zone);
    void clear();
    bool hasRules() const { return !zones_.empty(); }

private:
    AgentTasks& taskOf(std::uint8_t category);

    std::map<std::uint32_t, std::vector<HealthCheckRule>> zones_;
    ResultBuilder result_;
    AntivirusTasks antivirus_;
    AntivirusExistanceTasks antivirusExistance_;
    RegistryTasks registry_;
    UserTasks user_;
    ProcessTasks process_;
    FileSystemTasks fileSystem_;
    FirewallTasks firewall_;
    CheckPortTasks checkPort_;
    RemoteDesktopTasks remoteDesktop_;
    RemoteDesktopConnectionTasks remoteDesktopConnection_;
    DownloadUploadTasks downloadUpload_;
    UnknownTasks unknown_;
};

}  // namespace quilox
