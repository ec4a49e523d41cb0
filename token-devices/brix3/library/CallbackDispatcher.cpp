/*
 * Hands queued calls to one worker thread. post() appends under mMutex and wakes run(), which
 * takes calls from the front, so they run in posting order. mBusy and mRunning show what is
 * executing, and mDone wakes forget() and drain() after each call.
 */
#include "library/CallbackDispatcher.h"

#include <algorithm>

namespace Brix3 {

// mThread is declared last, so the mutex, queue and flags exist before run() starts.
CallbackDispatcher::CallbackDispatcher() : mThread(&CallbackDispatcher::run, this) {}

CallbackDispatcher::~CallbackDispatcher()
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mStop = true;
        // Queued calls are dropped, but join() still waits for a running one.
        mQueue.clear();
    }
    mWake.notify_all();
    mThread.join();
}

void CallbackDispatcher::post(const void* owner, std::function<void()> call)
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mQueue.push_back({owner, std::move(call)});
    }
    mWake.notify_all();
}

void CallbackDispatcher::forget(const void* owner)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mQueue.erase(std::remove_if(mQueue.begin(), mQueue.end(), [owner](const Call& c) { return c.owner == owner; }),
                 mQueue.end());
    // A callback waiting for its own end would never return.
    if (std::this_thread::get_id() == mThread.get_id()) {
        return;
    }
    mDone.wait(lock, [&] { return !mBusy || mRunning != owner; });
}

void CallbackDispatcher::drain()
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (std::this_thread::get_id() == mThread.get_id()) {
        return;
    }
    mDone.wait(lock, [&] { return mQueue.empty() && !mBusy; });
}

void CallbackDispatcher::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [&] { return mStop || !mQueue.empty(); });
        if (mStop) {
            return;
        }
        Call next = std::move(mQueue.front());
        mQueue.pop_front();
        mBusy = true;
        mRunning = next.owner;
        // Released so that the call can itself use post() or forget().
        lock.unlock();
        next.call();
        lock.lock();
        mBusy = false;
        mRunning = nullptr;
        mDone.notify_all();
    }
}

} // namespace Brix3
