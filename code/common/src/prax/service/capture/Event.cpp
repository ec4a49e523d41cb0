/*
 * Keeps two flags under one mutex and wakes waiters through a condition variable. A set made
 * before the wait is remembered, but several sets before one wait count as one.
 */
#include "service/capture/Event.h"

void Event::set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    if (autoReset_) {
        condition_.notify_one();
    } else {
        condition_.notify_all();
    }
}

void Event::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return signalled_ || shutDown_; });
    // After a shutdown the flag stays up, so later waiters pass too.
    if (autoReset_ && !shutDown_) {
        signalled_ = false;
    }
}

bool Event::waitFor(std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked once more at the timeout, so a set arriving just then still counts.
    if (!condition_.wait_for(lock, period, [this] { return signalled_ || shutDown_; })) {
        return false;
    }
    if (autoReset_ && !shutDown_) {
        signalled_ = false;
    }
    return true;
}

void Event::shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    shutDown_ = true;
    condition_.notify_all();
}

void Event::rearm() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
    shutDown_ = false;
}

bool Event::isShutDown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shutDown_;
}
