#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Brix3 {

// Runs the application's attach and detach callbacks one after another on one thread of its
// own, so a slow callback never holds the hot-plug watcher and every call can be awaited.
class CallbackDispatcher
{
public:
    CallbackDispatcher();
    ~CallbackDispatcher();
    CallbackDispatcher(const CallbackDispatcher&) = delete;
    CallbackDispatcher& operator=(const CallbackDispatcher&) = delete;

    // Queues a call on behalf of `owner` (a context).
    void post(const void* owner, std::function<void()> call);
    // Drops queued calls of `owner` and waits for a running one to end (not when called from
    // a callback itself).
    void forget(const void* owner);
    // Waits until every queued call has run.
    void drain();

private:
    void run();

    struct Call
    {
        const void* owner;
        std::function<void()> call;
    };
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::deque<Call> mQueue;
    const void* mRunning = nullptr;
    bool mBusy = false;
    bool mStop = false;
    std::thread mThread;
};

} // namespace Brix3
