#include "service/Agent.h"

#include <stdexcept>
#include <string>

#include "Config/Loggable.h"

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

void Agent::stop() {
    service_.joinCommandRuleWorker();
    checker_.halt();
    watcher_.halt();
    try {
        hostHandler_.removeAllZonesExceptDefaults();
        writeLogLine(spdlog::level::info, std::string("All host DNSes Removed except defaults"));
    } catch (const std::runtime_error& e) {
        writeLogLine(spdlog::level::err, std::string("Error in removing DNS: "));
        writeLogLine(spdlog::level::err, std::string(e.what()));
    }
}

Agent::~Agent() {
    service_.joinCommandRuleWorker();
    checker_.halt();
    watcher_.halt();
}

}  // namespace quilox
