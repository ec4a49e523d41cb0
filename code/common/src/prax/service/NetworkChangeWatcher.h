// Watches the kernel's route messages and raises a flag when an IPv4 address appears.
#pragma once

#include "service/capture/WakeupFd.h"

#include <atomic>
#include <thread>

class NetworkChangeWatcher {
public:
    explicit NetworkChangeWatcher(std::atomic<bool>& addressChanged);
    ~NetworkChangeWatcher();
    NetworkChangeWatcher(const NetworkChangeWatcher&) = delete;
    NetworkChangeWatcher& operator=(const NetworkChangeWatcher&) = delete;

    void stop();

private:
    // The watcher's thread: reads the route messages until stopped.
    void NetAdapter_Changes();

    std::atomic<bool>& addressChanged_;
    WakeupFd wakeup_;
    std::thread thread_;
};
