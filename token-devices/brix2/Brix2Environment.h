#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <sys/types.h>

#include "HidrawSys.h"

namespace Brix2 {

// Where a protocol object finds its modules, locks and key settings, and how long it waits.
// The defaults are the running machine's.
struct Brix2Environment
{
    std::shared_ptr<HidrawSys> sys = std::make_shared<HidrawSys>();
    // Holds the "hidraw%d" nodes; watched for hot-plug.
    std::string deviceDirectory = "/dev/";
    // Holds one lock file per module, named after the module's hidraw number.
    std::string lockDirectory = "/dev/shm/";
    // Derivation block and built-in user-memory key.
    std::string settingsFile = "/etc/xant/brix2.conf";
    // Owner the settings file must have.
    uid_t settingsOwner = 0;

    std::chrono::milliseconds lockWait{15000};
    // Poll step while another holder keeps the module.
    std::chrono::milliseconds lockRetry{10};
    // Longest wait for one reply before the command fails with ETIMEDOUT.
    std::chrono::milliseconds replyTimeout{2000};
    std::chrono::milliseconds commandPause{10};
};

} // namespace Brix2
