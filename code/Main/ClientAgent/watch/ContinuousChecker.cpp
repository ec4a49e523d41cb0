#include "watch/ContinuousChecker.h"

#include <utility>

namespace quilox {

ContinuousChecker::ContinuousChecker(const ProcessHandler& processes, NotifierFactory notifiers, Hooks hooks,
                                     std::chrono::milliseconds period)
    : executor_(processes),
      notifiers_(std::move(notifiers)),
      hooks_(std::move(hooks)),
      worker_(period, [this] { return round(); }) {}

ContinuousChecker::~ContinuousChecker() = default;

void ContinuousChecker::addRules(const client_agent_messages::HealthCheckRulesRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!notifier_) {
        notifier_ = notifiers_();
    }
    executor_.addRules(request);
}

void ContinuousChecker::start() {
    worker_.start();
    if (hooks_.started) {
        hooks_.started();
    }
}

void ContinuousChecker::removeZone(std::uint32_t zone) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        executor_.removeZone(zone);
    }
    stopIfEmpty();
}

void ContinuousChecker::clear() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        executor_.clear();
    }
    stopIfEmpty();
}

void ContinuousChecker::stopIfEmpty() {
    if (hasRules()) {
        return;
    }
    worker_.stop();
    if (hooks_.emptied) {
        hooks_.emptied();
    }
}

bool ContinuousChecker::hasRules() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return executor_.hasRules();
}

bool ContinuousChecker::round() {
    std::optional<HealthCheckRuleExecutor::Failure> failure;
    DisconnectNotifier* notifier = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failure = executor_.checkAllZones();
        if (failure) {
            executor_.removeZone(failure->zone);
        }
        notifier = notifier_.get();
    }
    if (!failure) {
        return false;
    }
    const ResultBuilder::Messages& texts = failure->messages;
    writeLogLine(spdlog::level::warn, Loggable::format("Continuous health check failed for zone %s: %s", failure->zone + 1,
                                            texts[0]));
    if (notifier != nullptr) {
        notifier->disconnect(failure->zone, "You are disconnected because " + texts[2], texts[0]);
    }
    stopIfEmpty();
    return true;
}

}  // namespace quilox
