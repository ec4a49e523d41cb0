#pragma once

#include "transport/HidrawSys.h"

#include <chrono>
#include <memory>
#include <string>

#include <sys/types.h>

namespace Brix3 {

// What the library takes from the machine; tests replace it before InitializeLibrary.
struct Brix3Environment
{
    std::shared_ptr<HidrawSys> sys = std::make_shared<HidrawSys>();
    std::string deviceDir = "/dev";
    std::string lockDir = "/dev/shm";
    std::string settingsPath = "/etc/xant/brix3.conf";
    uid_t settingsOwner = 0;
    std::chrono::milliseconds initWait{5000};
    std::chrono::milliseconds tokenLockWait{1000};
    std::chrono::milliseconds transmitLockWait{2000};
    std::chrono::milliseconds keepAlivePeriod{500};
    // Deadline of one APDU read; -1 waits until the token answers or goes away.
    int readTimeoutMs = -1;
};

} // namespace Brix3
