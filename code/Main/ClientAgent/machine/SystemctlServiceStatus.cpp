#include "machine/SystemctlServiceStatus.h"

#include "System/ChildProcess.h"

#include <stdexcept>
#include <utility>

namespace quilox {

SystemctlServiceStatus::SystemctlServiceStatus(std::string program) : program_(std::move(program)) {}

bool SystemctlServiceStatus::isActive(const std::string& name) {
    const detail::ChildRun run = detail::runChild({program_, "is-active", "--", name}, false, true);
    if (!run.started) {
        throw std::runtime_error("Can not execute systemctl command");
    }
    std::string output = run.output;
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output == "active";
}

}  // namespace quilox
