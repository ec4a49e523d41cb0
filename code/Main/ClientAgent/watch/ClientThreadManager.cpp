#include "watch/ClientThreadManager.h"

#include <exception>
#include <utility>

namespace quilox {

ClientThreadManager::ClientThreadManager(const ClientPid& client, Hooks hooks, std::chrono::milliseconds period)
    : client_(client), hooks_(std::move(hooks)), worker_(period, [this] { return round(); }) {}

void ClientThreadManager::start() {
    worker_.start();
}

void ClientThreadManager::stopIfNoZones() {
    if (!hooks_.hasWork || !hooks_.hasWork()) {
        worker_.stop();
    }
}

bool ClientThreadManager::round() {
    if (client_.isClientRunning()) {
        return false;
    }
    try {
        if (hooks_.removeHostRecords) {
            hooks_.removeHostRecords();
        }
        writeLogLine(spdlog::level::info, std::string("All host DNSes Removed except defaults"));
    } catch (const std::exception& e) {
        writeLogLine(spdlog::level::err, std::string("Error in removing DNS: "));
        writeLogLine(spdlog::level::err, std::string(e.what()));
    }
    try {
        if (hooks_.clearRules) {
            hooks_.clearRules();
        }
    } catch (const std::exception& e) {
        writeLogLine(spdlog::level::err, std::string("Error in removing continuous rules: ") + e.what());
    }
    worker_.stop();
    return false;
}

}  // namespace quilox
