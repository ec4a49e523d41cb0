#include "ProcessTasks.h"

#include "RuleParameters.h"
#include "Utilities/TextConversions.h"

#include <exception>

namespace quilox {
namespace {

enum class Expectation : std::uint8_t { None = 0, MustNotRun = 1, MustRun = 2 };

constexpr std::uint8_t ACTION_REPORT = 1;
constexpr std::uint8_t ACTION_LAUNCH = 6;

Expectation expectationOf(std::uint8_t action) {
    if (action == 2 || action == 3) {
        return Expectation::MustRun;
    }
    if (action == 4 || action == 5) {
        return Expectation::MustNotRun;
    }
    return Expectation::None;
}

bool isCheck(std::uint8_t action) {
    return action >= 1 && action <= 5;
}

bool matchedFor(std::uint8_t action, bool running) {
    switch (expectationOf(action)) {
        case Expectation::MustRun:
            return running;
        case Expectation::MustNotRun:
            return !running;
        case Expectation::None:
            break;
    }
    return true;
}

}  // namespace

void ProcessTasks::execute(const HealthCheckRule& rule, ResultBuilder& result) {
    std::string name;
    std::string type;
    const Expectation expectation = expectationOf(rule.action);
    bool executed = true;
    bool running = true;
    std::string text;
    try {
        const RuleParameters parameters = parseRuleParameters(rule.parameters);
        name = Utilities::to_utf8(ruleParameter(parameters, "name"));
        type = Utilities::to_utf8(ruleParameter(parameters, "type"));
        if (rule.action == ACTION_LAUNCH) {
            try {
                handler_.runApplication(name);
                writeLogLine(spdlog::level::info, Loggable::format("Application \"%s\" executed.", name));
            } catch (const std::exception& e) {
                writeLogLine(spdlog::level::err, Loggable::format("Application \"%s\" execution failed: %s", name,
                                                       std::string(e.what())));
            }
            return;
        }
        if (isCheck(rule.action)) {
            if (type == "0") {
                running = handler_.isApplicationRunning(name);
                text = Loggable::format(running ? "Application \"%s\" is running. "
                                                : "Application \"%s\" is not running. ",
                                        name);
            } else {
                running = handler_.isServiceActive(name);
                text = Loggable::format(running ? "Service \"%s\" is running." : "Service \"%s\" is not running.",
                                        name);
            }
            writeLogLine(spdlog::level::warn, text);
        }
    } catch (const std::exception& e) {
        text = Loggable::format("Failed to check process \"%s\". ", name);
        writeLogLine(spdlog::level::err, text + " [" + e.what() + "]");
        executed = false;
        running = expectation == Expectation::MustNotRun;
    }
    result.setExecuted(executed);
    result.setMatched(matchedFor(rule.action, running));
    if (rule.action == ACTION_REPORT) {
        result.setMessages({text, "", "", ""});
        return;
    }
    std::string clientAdvice = text;
    std::string serverAdvice = text;
    if (expectation == Expectation::MustNotRun && running) {
        clientAdvice = text + "You must close that first.";
        serverAdvice = text + "It must be closed.";
    } else if (expectation == Expectation::MustRun && !running) {
        clientAdvice = text + "You must run that first.";
        serverAdvice = text + "It must be run.";
    }
    const std::string detail = Loggable::format("%s is not compatible with organizational criteria.",
                                                "Running process");
    if (!executed) {
        result.setMessages({"Failed to check process.", "Process", clientAdvice, "Failed to check process."});
    } else if (!matchedFor(rule.action, running)) {
        result.setMessages({serverAdvice, "Process", clientAdvice, detail});
    } else {
        result.setMessages({text, "", "", ""});
    }
}

}  // namespace quilox
