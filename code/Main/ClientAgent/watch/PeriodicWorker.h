#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quilox {

// One background loop that runs a round, then waits one period, for as long as it is
// running. start() after stop() runs the loop again; a loop that has not yet left
// carries on instead of a second one being started. The destructor stops and joins it.
class PeriodicWorker {
public:
    // round returns true to run the next round at once instead of waiting.
    PeriodicWorker(std::chrono::milliseconds period, std::function<bool()> round);
    ~PeriodicWorker();
    PeriodicWorker(const PeriodicWorker&) = delete;
    PeriodicWorker& operator=(const PeriodicWorker&) = delete;

    void start();
    // The loop ends at its next wake-up, which this brings forward. Safe from the
    // loop's own round.
    void stop();
    bool running() const;
    // Stops the loop for good and waits for it to leave; start() does nothing afterwards.
    void halt();

private:
    void loop();

    const std::chrono::milliseconds period_;
    const std::function<bool()> round_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    bool looping_ = false;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace quilox
