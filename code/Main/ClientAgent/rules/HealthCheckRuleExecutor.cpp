#include "rules/HealthCheckRuleExecutor.h"

#include "client_agent.pb.h"

#include <exception>

namespace quilox {
namespace {

// Wider values would wrap onto other categories and actions; 255 is none of them.
std::uint8_t narrowed(std::uint32_t value) {
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

}  // namespace

HealthCheckRuleExecutor::HealthCheckRuleExecutor(const ProcessHandler& processes) : process_(processes) {}

HealthCheckRuleExecutor::HealthCheckRuleExecutor(const ProcessHandler& processes,
                                                 const client_agent_messages::HealthCheckRulesRequest& request)
    : HealthCheckRuleExecutor(processes) {
    addRules(request);
}

void HealthCheckRuleExecutor::addRules(const client_agent_messages::HealthCheckRulesRequest& request) {
    std::vector<HealthCheckRule>& rules = zones_[request.zone_number()];
    rules.reserve(rules.size() + static_cast<std::size_t>(request.health_check_rules_size()));
    for (const auto& rule : request.health_check_rules()) {
        rules.emplace_back(rule.id(), narrowed(rule.category()), narrowed(rule.action()), rule.parameters(),
                           narrowed(rule.type()));
    }
}

AgentTasks& HealthCheckRuleExecutor::taskOf(std::uint8_t category) {
    switch (category) {
        case 1: return antivirus_;
        case 2: return registry_;
        case 5: return process_;
        case 6: return user_;
        case 7: return fileSystem_;
        case 8: return firewall_;
        case 9: return remoteDesktop_;
        case 10: return remoteDesktopConnection_;
        case 11: return checkPort_;
        case 12: return downloadUpload_;
        case 13: return antivirusExistance_;
        default: return unknown_;
    }
}

void HealthCheckRuleExecutor::executeRule(const HealthCheckRule& rule) {
    try {
        taskOf(rule.category).execute(rule, result_);
    } catch (const NotSupportedRuleException& e) {
        result_.setExecuted(false);
        result_.setMatched(false);
        result_.setMessages({e.what(), e.ruleName(), e.what(), ""});
        result_.setSupported(false);
        writeLogLine(spdlog::level::warn, std::string(e.what()));
    } catch (const std::exception& e) {
        const std::string text = Loggable::format("Failed to check rule %s: %s", rule.id, std::string(e.what()));
        result_.setExecuted(false);
        result_.setMatched(false);
        result_.setMessages({text, "", "", ""});
        writeLogLine(spdlog::level::err, text);
    } catch (...) {
        const std::string text = Loggable::format("Failed to check rule %s.", rule.id);
        result_.setExecuted(false);
        result_.setMatched(false);
        result_.setMessages({text, "", "", ""});
        writeLogLine(spdlog::level::err, text);
    }
}

bool HealthCheckRuleExecutor::applyCheckRules(client_agent_messages::ResultSetOfCheckRules& reply,
                                              const std::function<bool()>& cancelled, std::uint32_t zone) {
    const auto found = zones_.find(zone);
    if (found == zones_.end()) {
        return true;
    }
    for (const HealthCheckRule& rule : found->second) {
        if (cancelled && cancelled()) {
            return false;
        }
        result_.reset();
        executeRule(rule);
        auto* out = reply.add_results();
        out->set_id(rule.id);
        out->set_is_executed_successfully(result_.executed());
        out->set_is_matched(result_.matched());
        const ResultBuilder::Messages messages = result_.messages();
        out->set_server_message(messages[0]);
        out->set_category(messages[1]);
        out->set_client_message(messages[2]);
        out->set_client_detail_message(messages[3]);
        out->set_is_supported(result_.supported());
    }
    result_.reset();
    return true;
}

void HealthCheckRuleExecutor::applyCommandRules(std::uint32_t zone) {
    const auto found = zones_.find(zone);
    if (found == zones_.end()) {
        return;
    }
    for (const HealthCheckRule& rule : found->second) {
        result_.reset();
        executeRule(rule);
    }
    result_.reset();
}

std::optional<HealthCheckRuleExecutor::Failure> HealthCheckRuleExecutor::checkAllZones() {
    for (const auto& [zone, rules] : zones_) {
        for (const HealthCheckRule& rule : rules) {
            result_.reset();
            // Tasks that check nothing leave the flag alone: they pass.
            result_.setMatched(true);
            executeRule(rule);
            if (!result_.matched() && result_.supported()) {
                Failure failure{zone, result_.messages()};
                result_.reset();
                return failure;
            }
        }
    }
    result_.reset();
    return std::nullopt;
}

void HealthCheckRuleExecutor::removeZone(std::uint32_t zone) {
    zones_.erase(zone);
}

void HealthCheckRuleExecutor::clear() {
    zones_.clear();
}

}  // namespace quilox
