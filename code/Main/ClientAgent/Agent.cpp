#include "Agent.h"

namespace quilox {

Agent::Agent()
    : hostHandler_(store_, hostsFile_),
      processes_(processTable_, services_, launcher_, client_),
      checker_(
          processes_, [] { return std::make_unique<ClientNotifier>(); },
          ContinuousChecker::Hooks{[this] { watcher_.start(); }, [this] { watcher_.stopIfNoZones(); }}),
      watcher_(client_,
               ClientThreadManager::Hooks{[this] { hostHandler_.removeAllZonesExceptDefaults(); },
                                          [this] { checker_.clear(); },
                                          [this] { return store_.countZonesExceptDefaults() != 0 || checker_.hasRules(); }}),
      hostRequests_(hostHandler_, [this] { watcher_.start(); }, [this] { watcher_.stopIfNoZones(); }),
      service_(hostRequests_, client_, processes_, checker_) {}

Agent::~Agent() {
    service_.joinCommandRuleWorker();
    checker_.halt();
    watcher_.halt();
}

}  // namespace quilox
