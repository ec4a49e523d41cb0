#include "HidTransport.h"

#include <cerrno>
#include <cstring>

namespace Brix2 {

int HidTransport::send(const unsigned char* message, std::size_t length)
{
    for (std::size_t offset = 0; offset < length; offset += 8) {
        unsigned char report[9] = {};
        std::memcpy(report + 1, message + offset, length - offset < 8 ? length - offset : 8);
        for (;;) {
            const ssize_t n = mEnvironment.sys->write(mFd, report, sizeof report);
            if (n == static_cast<ssize_t>(sizeof report))
                break;
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

int HidTransport::receive(unsigned char* buffer, std::size_t length)
{
    std::size_t got = 0;
    const auto deadline = mEnvironment.sys->now() + mEnvironment.replyTimeout;
    while (got < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - mEnvironment.sys->now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd wait{mFd, POLLIN, 0};
        const int ready = mEnvironment.sys->poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0)
            return ETIMEDOUT;
        const ssize_t n = mEnvironment.sys->read(mFd, buffer + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

void HidTransport::discardInput(std::chrono::milliseconds wait)
{
    unsigned char scratch[64];
    for (int round = 0; round < 256; ++round) {
        pollfd ready{mFd, POLLIN, 0};
        const int timeout = round == 0 ? static_cast<int>(wait.count()) : 0;
        if (mEnvironment.sys->poll(&ready, 1, timeout) <= 0 || !(ready.revents & POLLIN))
            return;
        if (mEnvironment.sys->read(mFd, scratch, sizeof scratch) <= 0)
            return;
    }
}

void HidTransport::pause()
{
    mEnvironment.sys->pause(std::chrono::duration_cast<std::chrono::microseconds>(mEnvironment.commandPause));
}

} // namespace Brix2
