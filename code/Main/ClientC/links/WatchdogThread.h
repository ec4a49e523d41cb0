#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quilox
{
// A periodic check on a thread this object owns: the check runs at once and then once per
// period while it returns true. stop() wakes the thread and joins it; the destructor stops.
class WatchdogThread
{
public:
    using Check = std::function<bool()>;

    explicit WatchdogThread(std::chrono::milliseconds period) : mPeriod(period) {}
    ~WatchdogThread() { stop(); }
    WatchdogThread(const WatchdogThread&) = delete;
    WatchdogThread& operator=(const WatchdogThread&) = delete;

    // Starts the loop unless it is already running; a loop that ended by itself is joined
    // first.
    void start(Check check);
    void stop();
    bool isRunning() const;

private:
    void run(const Check& check);

    const std::chrono::milliseconds mPeriod;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    bool mRunning = false;
    std::thread mThread;
};
} // namespace quilox
