#pragma once

#include "Config/Loggable.h"
#include "client/ClientPid.h"
#include "watch/PeriodicWorker.h"

#include <functional>

namespace quilox {

// Watches the registered client process once per period; when it has ended, removes
// the VPN host records and the continuous rules, and stops.
class ClientThreadManager : public Loggable {
public:
    static constexpr std::chrono::seconds PERIOD{10};

    struct Hooks {
        std::function<void()> removeHostRecords;  // may throw std::runtime_error
        std::function<void()> clearRules;
        std::function<bool()> hasWork;            // host records or continuous rules left
    };

    ClientThreadManager(const ClientPid& client, Hooks hooks, std::chrono::milliseconds period = PERIOD);

    void start();
    // Stops the watch when neither host records nor continuous rules are left.
    void stopIfNoZones();
    bool running() const { return worker_.running(); }
    // Ends the loop for good and waits for it.
    void halt() { worker_.halt(); }

private:
    bool round();

    const ClientPid& client_;
    Hooks hooks_;
    PeriodicWorker worker_;
};

}  // namespace quilox
