#include "keepalive/IntervalLoop.h"

namespace quilox
{
IntervalLoop::IntervalLoop(std::function<void()> pass, std::function<std::chrono::milliseconds()> period)
    : mPass(std::move(pass)), mPeriod(std::move(period)), mThread([this] { run(); })
{
}

IntervalLoop::~IntervalLoop()
{
    stop();
}

void IntervalLoop::stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

void IntervalLoop::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop)
    {
        lock.unlock();
        mPass();
        const std::chrono::milliseconds period = mPeriod();
        lock.lock();
        mWake.wait_for(lock, period, [this] { return mStop; });
    }
}
} // namespace quilox
