#include "watch/PeriodicWorker.h"

#include "Config/LogRouter.h"

#include <exception>
#include <string>

#include <utility>

namespace quilox {

PeriodicWorker::PeriodicWorker(std::chrono::milliseconds period, std::function<bool()> round)
    : period_(period), round_(std::move(round)) {}

PeriodicWorker::~PeriodicWorker() {
    halt();
}

void PeriodicWorker::halt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PeriodicWorker::start() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ending_ || running_) {
        return;
    }
    running_ = true;
    if (looping_) {
        return;
    }
    // The previous loop has left; its thread ends without taking the lock again.
    if (thread_.joinable()) {
        thread_.join();
    }
    looping_ = true;
    thread_ = std::thread([this] { loop(); });
}

void PeriodicWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
}

bool PeriodicWorker::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void PeriodicWorker::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_ && !ending_) {
        lock.unlock();
        bool again = false;
        try {
            again = round_();
        } catch (const std::exception& e) {
            writeLogLine(spdlog::level::err, std::string("Background round failed: ") + e.what());
        }
        lock.lock();
        if (again) {
            continue;
        }
        wake_.wait_for(lock, period_, [this] { return !running_ || ending_; });
    }
    looping_ = false;
}

}  // namespace quilox
