#include "rules/ProcessHandler.h"

#include <regex>
#include <stdexcept>

namespace quilox {

namespace {
// The kernel keeps at most this many characters of a process's name.
constexpr std::size_t COMM_LENGTH = 15;
}  // namespace

ProcessHandler::ProcessHandler(const ProcessTable& table, ServiceStatus& services, ProgramLauncher& launcher,
                               const ClientPid& client)
    : table_(table), services_(services), launcher_(launcher), client_(client) {}

bool ProcessHandler::isApplicationRunning(const std::string& name) const {
    if (name.empty()) {
        return false;
    }
    for (const ProcessEntry& process : table_.processes()) {
        if (process.state == 'Z' || process.state == 'X') {
            continue;
        }
        if (!process.program.empty()) {
            const std::size_t slash = process.program.rfind('/');
            if ((slash == std::string::npos ? process.program : process.program.substr(slash + 1)) == name) {
                return true;
            }
        }
        if (process.comm == name) {
            return true;
        }
        if (name.size() > COMM_LENGTH - 1 && process.comm.size() == COMM_LENGTH &&
            name.compare(0, COMM_LENGTH, process.comm) == 0) {
            return true;
        }
    }
    return false;
}

bool ProcessHandler::isValidServiceName(const std::string& name) {
    static const std::regex allowed("^[a-zA-Z0-9_.-]+$", std::regex::ECMAScript);
    // A leading "-" would reach systemctl as an option.
    return std::regex_match(name, allowed) && name.front() != '-';
}

bool ProcessHandler::isServiceActive(const std::string& name) const {
    if (!isValidServiceName(name)) {
        throw std::runtime_error("Service name is not valid");
    }
    return services_.isActive(name);
}

void ProcessHandler::runApplication(const std::string& name) const {
    const std::uint32_t pid = client_.getClientPid();
    if (!ClientPid::isUsable(pid)) {
        throw std::runtime_error("no client process is registered (process id " + std::to_string(pid) + ")");
    }
    const auto owner = table_.ownerOf(static_cast<int>(pid));
    if (!owner) {
        throw std::runtime_error("the registered client process " + std::to_string(pid) + " is not running");
    }
    launcher_.launch(name, *owner);
}

}  // namespace quilox
