/*
 * Runs one thread that turns inotify events of a folder into attach and detach callbacks. start
 * sets up the inotify descriptor and an eventfd before the thread exists; the thread then sleeps
 * in poll on both. stop writes the eventfd, joins the thread and only then closes the descriptors,
 * so run never polls a closed one.
 */
#include "transport/HotPlugWatcher.h"

#include "status/Brix3Codes.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Brix3 {

namespace {

constexpr std::size_t kEventBuffer = 4096;

} // namespace

bool isHidrawName(const char* name)
{
    if (std::strncmp(name, "hidraw", 6) != 0 || name[6] == '\0') {
        return false;
    }
    for (const char* c = name + 6; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    // Allows one to three digits: "hidraw0" and "hidraw999" pass, "hidraw1000" does not.
    return std::strlen(name + 6) <= 3;
}

HotPlugWatcher::~HotPlugWatcher()
{
    stop();
}

int HotPlugWatcher::start(const std::string& folder, Callback callback)
{
    stop();
    mFolder = folder;
    // Dropping one trailing slash keeps reported paths uniform: "/dev/" and "/dev" both give
    // "/dev/hidraw3".
    if (!mFolder.empty() && mFolder.back() == '/') {
        mFolder.pop_back();
    }
    mCallback = std::move(callback);
    mInotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (mInotify < 0) {
        return errno;
    }
    mStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mStop < 0 || ::inotify_add_watch(mInotify, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        // errno is saved first because the close calls in stop may overwrite it. No thread runs
        // yet, so stop just closes what was opened.
        const int error = errno;
        stop();
        return error;
    }
    mThread = std::thread(&HotPlugWatcher::run, this);
    return 0;
}

// Must not be called from the callback, since the watcher thread cannot join itself. Repeated
// calls do nothing.
void HotPlugWatcher::stop()
{
    if (mThread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(mStop, &one, sizeof one);
        mThread.join();
    }
    if (mInotify >= 0) {
        ::close(mInotify);
        mInotify = -1;
    }
    if (mStop >= 0) {
        ::close(mStop);
        mStop = -1;
    }
}

void HotPlugWatcher::run()
{
    // The buffer is read as inotify_event structs, so it needs their alignment.
    alignas(inotify_event) char buffer[kEventBuffer];
    for (;;) {
        pollfd fds[2] = {{mInotify, POLLIN, 0}, {mStop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The stop signal is checked before the events, so events still queued at that moment are
        // not reported.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        const ssize_t got = ::read(mInotify, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return;
        }
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Advances before the checks below, so each `continue` moves on to the next event.
            // `len` counts the padded name: a 16-byte header with len 16 puts the next event 32
            // bytes on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || offset > got || (event->mask & IN_ISDIR) != 0 || !isHidrawName(event->name)) {
                continue;
            }
            // A node moved into the folder appears as if created.
            mCallback(mFolder + "/" + event->name, (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0);
        }
    }
}

int Brix3HID_RegisterDeviceNotification(std::unique_ptr<HotPlugWatcher>& handle, const std::string& folder,
                                        HotPlugWatcher::Callback callback)
{
    handle.reset();
    auto watcher = std::make_unique<HotPlugWatcher>();
    // `handle` is set only after start succeeds, so a failed watcher is destroyed here and the
    // handle stays empty.
    if (const int error = watcher->start(folder, std::move(callback)); error != 0) {
        return error;
    }
    handle = std::move(watcher);
    return 0;
}

int Brix3HID_UnregisterDeviceNotification(std::unique_ptr<HotPlugWatcher>& handle)
{
    if (!handle) {
        return kHidBadArgument;
    }
    handle->stop();
    handle.reset();
    return 0;
}

} // namespace Brix3
