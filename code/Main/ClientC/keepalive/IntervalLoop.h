#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quilox
{
// A thread that runs a pass, then waits the period asked for at that moment, until stop(),
// which wakes the wait and joins. The destructor stops.
class IntervalLoop
{
public:
    IntervalLoop(std::function<void()> pass, std::function<std::chrono::milliseconds()> period);
    ~IntervalLoop();
    IntervalLoop(const IntervalLoop&) = delete;
    IntervalLoop& operator=(const IntervalLoop&) = delete;

    void stop();

private:
    void run();

    const std::function<void()> mPass;
    const std::function<std::chrono::milliseconds()> mPeriod;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    std::thread mThread;
};
} // namespace quilox
