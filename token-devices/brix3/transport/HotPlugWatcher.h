#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Brix3 {

// Watches a device folder for hidraw nodes appearing and disappearing and reports
// callback(path, attached) for each "hidraw<n>" event, on its own thread.
class HotPlugWatcher
{
public:
    using Callback = std::function<void(const std::string& path, bool attached)>;

    HotPlugWatcher() = default;
    ~HotPlugWatcher();
    HotPlugWatcher(const HotPlugWatcher&) = delete;
    HotPlugWatcher& operator=(const HotPlugWatcher&) = delete;

    // 0, or an error number when the watch cannot be set up.
    int start(const std::string& folder, Callback callback);
    // Stops and joins the thread; callbacks running on it have ended on return.
    void stop();
    bool running() const { return mThread.joinable(); }

private:
    void run();

    std::string mFolder;
    Callback mCallback;
    int mInotify = -1;
    int mStop = -1;
    std::thread mThread;
};

// Whether a folder entry name is "hidraw<digits>".
bool isHidrawName(const char* name);

// Starts a watcher of `folder` as `handle` (one running before is stopped first); 0, or the
// error number when the watch cannot be set up (the handle is then empty).
int Brix3HID_RegisterDeviceNotification(std::unique_ptr<HotPlugWatcher>& handle, const std::string& folder,
                                        HotPlugWatcher::Callback callback);
// Stops the watcher and frees it: its callbacks have ended on return. 257 when there is none.
int Brix3HID_UnregisterDeviceNotification(std::unique_ptr<HotPlugWatcher>& handle);

} // namespace Brix3
