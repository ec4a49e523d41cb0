#pragma once

#include "client/DisconnectNotifier.h"
#include "rules/HealthCheckRuleExecutor.h"
#include "watch/PeriodicWorker.h"

#include <functional>
#include <memory>
#include <mutex>

namespace quilox {

// Runs the rules the client registered for continuous checking, one round per period;
// when a rule stops matching, drops its zone's rules and asks the client to disconnect
// the zone.
class ContinuousChecker : public Loggable {
public:
    static constexpr std::chrono::seconds PERIOD{10};

    using NotifierFactory = std::function<std::unique_ptr<DisconnectNotifier>()>;
    struct Hooks {
        std::function<void()> started;  // the client watcher starts
        std::function<void()> emptied;  // the client watcher may stop
    };

    ContinuousChecker(const ProcessHandler& processes, NotifierFactory notifiers, Hooks hooks,
                      std::chrono::milliseconds period = PERIOD);
    ~ContinuousChecker() override;

    // Makes the notifier on first use. Throws std::runtime_error when it cannot be made;
    // nothing is added then.
    void addRules(const client_agent_messages::HealthCheckRulesRequest& request);
    void start();
    void removeZone(std::uint32_t zone);
    void clear();
    void stopIfEmpty();
    bool hasRules() const;
    bool running() const { return worker_.running(); }
    // Ends the loop for good and waits for it.
    void halt() { worker_.halt(); }

private:
    bool round();

    mutable std::mutex mutex_;
    HealthCheckRuleExecutor executor_;
    NotifierFactory notifiers_;
    std::unique_ptr<DisconnectNotifier> notifier_;
    Hooks hooks_;
    PeriodicWorker worker_;
};

}  // namespace quilox
