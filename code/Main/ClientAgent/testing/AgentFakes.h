#pragma once

#include "client/DisconnectNotifier.h"
#include "machine/ProcessTable.h"
#include "machine/ProgramLauncher.h"
#include "machine/ServiceStatus.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilox {
namespace testing {

// Stand-ins for the machine in unit tests.
class FakeProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> processes() const override {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    std::optional<ProcessOwner> ownerOf(int pid) const override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = owners.find(pid);
        return found == owners.end() ? std::nullopt : std::optional<ProcessOwner>(found->second);
    }
    void set(std::vector<ProcessEntry> list) {
        std::lock_guard<std::mutex> lock(mutex);
        entries = std::move(list);
    }

    mutable std::mutex mutex;
    std::vector<ProcessEntry> entries;
    std::map<int, ProcessOwner> owners;
};

class FakeServiceStatus : public ServiceStatus {
public:
    bool isActive(const std::string& name) override {
        asked.push_back(name);
        if (failing) {
            throw std::runtime_error("Can not execute systemctl command");
        }
        return active.count(name) != 0;
    }
    std::set<std::string> active;
    std::vector<std::string> asked;
    bool failing = false;
};

class FakeLauncher : public ProgramLauncher {
public:
    void launch(const std::string& name, const ProcessOwner& owner) override {
        if (!error.empty()) {
            throw std::runtime_error(error);
        }
        launched.push_back({name, owner});
    }
    struct Launch {
        std::string name;
        ProcessOwner owner;
    };
    std::vector<Launch> launched;
    std::string error;
};

class FakeNotifier : public DisconnectNotifier {
public:
    struct Call {
        std::uint32_t zone;
        std::string clientMessage;
        std::string serverMessage;
    };
    void disconnect(std::uint32_t zone, const std::string& clientMessage, const std::string& serverMessage) override {
        std::lock_guard<std::mutex> lock(*mutex);
        calls->push_back({zone, clientMessage, serverMessage});
    }
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
};

}  // namespace testing
}  // namespace quilox
