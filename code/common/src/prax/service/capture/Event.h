// A flag threads wait on: set wakes one waiter (auto-reset) or all; shutdown wakes all for good.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Event {
public:
    explicit Event(bool autoReset) : autoReset_(autoReset) {}

    void set();
    // Blocks until set or shut down; an auto-reset event clears itself for this waiter.
    void wait();
    // As wait, at most for the period; false when it ran out.
    bool waitFor(std::chrono::milliseconds period);
    // Every present and later wait returns at once, until rearm.
    void shutdown();
    void rearm();
    bool isShutDown() const;

private:
    bool autoReset_;
    bool signalled_ = false;
    bool shutDown_ = false;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
};
