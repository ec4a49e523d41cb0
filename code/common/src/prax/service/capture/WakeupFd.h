// An eventfd a thread polls beside its socket, so another thread can end its wait.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

class WakeupFd {
public:
    WakeupFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeupFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    WakeupFd(const WakeupFd&) = delete;
    WakeupFd& operator=(const WakeupFd&) = delete;

    int fd() const { return fd_; }
    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
    }
    // Forgets earlier wake-ups.
    void clear() {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
    }

private:
    int fd_;
};
