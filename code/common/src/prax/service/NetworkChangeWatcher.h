// Watches the kernel's route messages and raises a flag when an IPv4 address appears.
#pragma once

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
    void run();

    std::atomic<bool>& addressChanged_;
    int wakeFd_ = -1;
    std::thread thread_;
};
