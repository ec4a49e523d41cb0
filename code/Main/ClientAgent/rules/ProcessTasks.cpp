#include "rules/ProcessTasks.h"

#include "Utilities/TextConversions.h"
#include "rules/RuleParameters.h"

#include <exception>

namespace quilox {
namespace {

using Expectation = ProcessInfo::Expectation;

constexpr std::uint8_t ACTION_REPORT = 1;
constexpr std::uint8_t ACTION_LAUNCH = 6;

bool isCheck(std::uint8_t action) {
    return action >= 1 && action <= 5;
}

}  // namespace

void ProcessTasks::execute(const HealthCheckRule& rule, ResultBuilder& result) {
    ProcessInfo process;
    process.action = rule.action;
    process.expectation = ProcessInfo::expectationOf(rule.action);
    bool executed = true;
    bool running = true;
    std::string text;
    try {
        const RuleParameters parameters = parseRuleParameters(rule.parameters);
        process.name = Utilities::to_utf8(ruleParameter(parameters, "name"));
        process.type = Utilities::to_utf8(ruleParameter(parameters, "type"));
        if (rule.action == ACTION_LAUNCH) {
            try {
                handler_.runApplication(process.name);
                writeLogLine(spdlog::level::info, Loggable::format("Application \"%s\" executed.", process.name));
            } catch (const std::exception& e) {
                writeLogLine(spdlog::level::err, Loggable::format("Application \"%s\" execution failed: %s",
                                                       process.name, std::string(e.what())));
            }
            return;
        }
        if (isCheck(rule.action)) {
            if (process.isApplication()) {
                running = handler_.isApplicationRunning(process.name);
                text = Loggable::format(running ? "Application \"%s\" is running. "
                                                : "Application \"%s\" is not running. ",
                                        process.name);
            } else {
                running = handler_.isServiceActive(process.name);
                text = Loggable::format(running ? "Service \"%s\" is running." : "Service \"%s\" is not running.",
                                        process.name);
            }
            writeLogLine(spdlog::level::warn, text);
        }
    } catch (const std::exception& e) {
        text = Loggable::format("Failed to check process \"%s\". ", process.name);
        writeLogLine(spdlog::level::err, text + " [" + e.what() + "]");
        executed = false;
        running = process.expectation == Expectation::MustNotRun;
    }
    const bool matched = process.matched(running);
    result.setExecuted(executed);
    result.setMatched(matched);
    if (rule.action == ACTION_REPORT) {
        result.setMessages({text, "", "", ""});
        return;
    }
    std::string clientAdvice = text;
    std::string serverAdvice = text;
    if (process.expectation == Expectation::MustNotRun && running) {
        clientAdvice = text + "You must close that first.";
        serverAdvice = text + "It must be closed.";
    } else if (process.expectation == Expectation::MustRun && !running) {
        clientAdvice = text + "You must run that first.";
        serverAdvice = text + "It must be run.";
    }
    const std::string detail = Loggable::format("%s is not compatible with organizational criteria.",
                                                "Running process");
    if (!executed) {
        result.setMessages({"Failed to check process.", "Process", clientAdvice, "Failed to check process."});
    } else if (!matched) {
        result.setMessages({serverAdvice, "Process", clientAdvice, detail});
    } else {
        result.setMessages({text, "", "", ""});
    }
}

}  // namespace quilox
