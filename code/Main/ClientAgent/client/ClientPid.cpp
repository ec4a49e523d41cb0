#include "client/ClientPid.h"

#include "System/ProcessUtils.h"

#include <climits>

namespace quilox {

bool ClientPid::isClientRunning() const {
    const std::uint32_t pid = getClientPid();
    return pid == 0 || ProcessUtils::isProcessRunning(pid);
}

bool ClientPid::isUsable(std::uint32_t pid) {
    return pid > 1 && pid <= static_cast<std::uint32_t>(INT_MAX);
}

}  // namespace quilox
