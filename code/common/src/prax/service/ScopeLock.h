// Holds every worker mutex, taken in ascending order, so no packet is in flight meanwhile.
#pragma once

#include <cstddef>
#include <mutex>

class ScopeLock {
public:
    ScopeLock(std::mutex* mutexes, std::size_t count) : mutexes_(mutexes), count_(count) {
        for (std::size_t i = 0; i < count_; ++i) {
            mutexes_[i].lock();
        }
    }
    ~ScopeLock() {
        for (std::size_t i = count_; i > 0; --i) {
            mutexes_[i - 1].unlock();
        }
    }
    ScopeLock(const ScopeLock&) = delete;
    ScopeLock& operator=(const ScopeLock&) = delete;

private:
    std::mutex* mutexes_;
    std::size_t count_;
};
