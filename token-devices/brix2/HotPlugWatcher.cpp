#include "HotPlugWatcher.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <system_error>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>


namespace Brix2 {

HotPlugWatcher::HotPlugWatcher(std::string directory, EventHandler event, ErrorHandler error)
    : mDirectory(std::move(directory)), mEvent(std::move(event)), mError(std::move(error))
{
}

HotPlugWatcher::~HotPlugWatcher()
{
    stop();
}

int HotPlugWatcher::hidrawNumber(const char* name)
{
    static const char prefix[] = "hidraw";
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return -1;
    const char* digits = name + sizeof prefix - 1;
    if (*digits == '\0' || std::strlen(digits) > 6)
        return -1;
    int number = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        number = number * 10 + (*p - '0');
    }
    return number;
}

int HotPlugWatcher::start()
{
    if (mThread.joinable())
        return 0;
    // The watch is in place when start() returns, so no node created afterwards is missed.
    mWatchFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (mWatchFd < 0)
        return errno;
    mWatch = ::inotify_add_watch(mWatchFd, mDirectory.c_str(), IN_CREATE | IN_DELETE);
    mStopFd = mWatch < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mStopFd < 0) {
        const int error = errno;
        closeDescriptors();
        return error;
    }
    try {
        mThread = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        closeDescriptors();
        return error.code().value();
    }
    return 0;
}

void HotPlugWatcher::closeDescriptors()
{
    if (mStopFd >= 0)
        ::close(mStopFd);
    if (mWatchFd >= 0 && ::close(mWatchFd) != 0)
        mError(errno);
    mStopFd = -1;
    mWatchFd = -1;
    mWatch = -1;
}

void HotPlugWatcher::stop()
{
    if (!mThread.joinable())
        return;
    const std::uint64_t one = 1;
    if (::write(mStopFd, &one, sizeof one) < 0) {
        // An eventfd write fails only on counter overflow, which a set counter already wakes.
    }
    mThread.join();
    closeDescriptors();
}

void HotPlugWatcher::run()
{
    const int wd = mWatch;
    alignas(inotify_event) char buffer[4096 + sizeof(inotify_event) + NAME_MAX + 1];
    for (;;) {
        pollfd fds[2] = {{mStopFd, POLLIN, 0}, {mWatchFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            mError(errno);
            break;
        }
        if (fds[0].revents)
            break;
        if (!(fds[1].revents & POLLIN))
            continue;
        const ssize_t n = ::read(mWatchFd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            mError(errno);
            break;
        }
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd != wd || event->len == 0 || offset > n)
                continue;
            const int number = hidrawNumber(event->name);
            if (number < 0)
                continue;
            if (event->mask & IN_CREATE)
                mEvent(true, number);
            else if (event->mask & IN_DELETE)
                mEvent(false, number);
            if (::poll(fds, 1, 0) > 0 && fds[0].revents)
                break;
        }
        // A stop during a burst ends delivery at once.
        pollfd stopCheck{mStopFd, POLLIN, 0};
        if (::poll(&stopCheck, 1, 0) > 0)
            break;
    }
}

} // namespace Brix2
