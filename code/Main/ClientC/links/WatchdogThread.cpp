#include "links/WatchdogThread.h"

namespace quilox
{
void WatchdogThread::start(Check check)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mRunning)
        return;
    if (mThread.joinable())
    {
        if (mThread.get_id() == std::this_thread::get_id())
            return; // a check that asks for a new loop gets it on its next start from outside
        std::thread ended = std::move(mThread);
        lock.unlock();
        ended.join();
        lock.lock();
        if (mRunning || mThread.joinable())
            return;
    }
    mStopping = false;
    mRunning = true;
    mThread = std::thread([this, check = std::move(check)] { run(check); });
}

void WatchdogThread::stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mWake.notify_all();
        if (!mThread.joinable())
            return;
        if (mThread.get_id() == std::this_thread::get_id())
            return; // the loop ends on its own as soon as the check returns
        thread = std::move(mThread);
    }
    thread.join();
}

bool WatchdogThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

void WatchdogThread::run(const Check& check)
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopping)
                break;
        }
        if (!check())
            break;
        std::unique_lock<std::mutex> lock(mMutex);
        if (mWake.wait_for(lock, mPeriod, [this] { return mStopping; }))
            break;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mRunning = false;
}
} // namespace quilox
