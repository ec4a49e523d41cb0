// Holds every worker mutex, taken in ascending order, so no packet is in flight meanwhile.
#pragma once

#include <cstddef>
#include <mutex>

class ServiceLock {
public:
    ServiceLock(std::mutex* mutexes, std::size_t count) : mutexes_(mutexes), count_(count) {
        for (std::size_t i = 0; i < count_; ++i) {
            mutexes_[i].lock();
        }
    }
    ~ServiceLock() {
        for (std::size_t i = count_; i > 0; --i) {
            mutexes_[i - 1].unlock();
        }
    }
    ServiceLock(const ServiceLock&) = delete;
    ServiceLock& operator=(const ServiceLock&) = delete;

private:
    std::mutex* mutexes_;
    std::size_t count_;
};
