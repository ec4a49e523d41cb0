#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace Brix2 {

// Watches the device folder for "hidraw<number>" nodes coming and going on one owned thread,
// which also delivers the events, in order. stop() wakes it through an eventfd and joins it;
// no event is delivered once stop() has returned.
class HotPlugWatcher
{
public:
    // event(attached, number); error(code) for failures of the watch itself.
    using EventHandler = std::function<void(bool attached, int number)>;
    using ErrorHandler = std::function<void(int code)>;

    HotPlugWatcher(std::string directory, EventHandler event, ErrorHandler error);
    ~HotPlugWatcher();
    HotPlugWatcher(const HotPlugWatcher&) = delete;
    HotPlugWatcher& operator=(const HotPlugWatcher&) = delete;

    // Sets the watch on the folder and starts the thread; 0 or the system error.
    int start();
    void stop();
    bool running() const { return mThread.joinable(); }
    // True on the watcher's own thread (inside a callback).
    bool onWatcherThread() const { return mThread.get_id() == std::this_thread::get_id(); }

    // Parses "hidraw<digits>"; -1 for any other name.
    static int hidrawNumber(const char* name);

private:
    void run();
    void closeDescriptors();

    std::string mDirectory;
    EventHandler mEvent;
    ErrorHandler mError;
    int mStopFd = -1;
    int mWatchFd = -1;
    int mWatch = -1;
    std::thread mThread;
};

} // namespace Brix2
