// Hot-plug in a temporary device folder: every event of a burst reaches the callbacks, long
// names do not stall the watch, and closing stops the callbacks for good.

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "Brix2Fixture.h"

namespace {

using namespace std::chrono_literals;

struct Events
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> withId; // (attached, number)
    std::vector<int> attachDetach;
    std::atomic<int> errors{0};
    std::atomic<int> lastError{0};
    Brix* closer = nullptr;
    int closeResult = -1;
    std::chrono::milliseconds hold{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    // While closed, the first callback waits, so later events pile up in the kernel queue.
    std::atomic<bool> gateClosed{false};

    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return withId.size() >= count; });
    }
};

std::atomic<int> gAttachOnly{0};

void onEventWithId(int attached, void* user, int number)
{
    auto* events = static_cast<Events*>(user);
    for (int i = 0; i < 5000 && events->gateClosed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (events->closer)
        events->closeResult = events->closer->CloseDevice();
    if (events->hold.count() > 0) {
        events->inside = true;
        std::this_thread::sleep_for(events->hold);
        events->finished = true;
    }
    std::lock_guard<std::mutex> guard(events->mutex);
    events->withId.emplace_back(attached, number);
    events->changed.notify_all();
}

void onAttachDetach(int attached, void* user)
{
    auto* events = static_cast<Events*>(user);
    std::lock_guard<std::mutex> guard(events->mutex);
    events->attachDetach.push_back(attached);
}

void onAttach()
{
    ++gAttachOnly;
}

Events* gErrorEvents = nullptr;

void onError(int code)
{
    gErrorEvents->lastError = code;
    ++gErrorEvents->errors;
}

class HotPlugTest : public Brix2Fixture
{
protected:
    std::unique_ptr<Brix> watching(Events& events)
    {
        auto brix = openBrix();
        EXPECT_EQ(0, brix->SetCallBackWithIDProc(onEventWithId, &events));
        EXPECT_EQ(0, brix->SetCallBackProc(onAttachDetach, &events));
        EXPECT_EQ(0, brix->SetAttachCallBackProc(onAttach));
        return brix;
    }
};

TEST_F(HotPlugTest, BurstOfEventsAllArriveInOrder)
{
    Events events;
    auto brix = watching(events);
    gAttachOnly = 0;
    events.gateClosed = true;
    for (int number = 10; number < 30; ++number)
        sys->addModule(number, module);
    events.gateClosed = false;
    ASSERT_TRUE(events.waitFor(20));
    // Another HID device arriving is not announced; one leaving is (with its number).
    sys->addOtherDevice(40);
    sys->remove(12);
    ASSERT_TRUE(events.waitFor(21));
    std::lock_guard<std::mutex> guard(events.mutex);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(std::make_pair(1, 10 + i), events.withId[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::make_pair(0, 12), events.withId[20]);
    // Removing a module that is not the object's own reaches only the callback with the number.
    EXPECT_EQ(std::vector<int>(20, 1), events.attachDetach);
    EXPECT_EQ(20, gAttachOnly.load());
}

TEST_F(HotPlugTest, OwnModuleLeavingReachesEveryCallback)
{
    Events events;
    auto brix = watching(events);
    sys->remove(1);
    ASSERT_TRUE(events.waitFor(1));
    std::lock_guard<std::mutex> guard(events.mutex);
    EXPECT_EQ(std::make_pair(0, 1), events.withId[0]);
    EXPECT_EQ(std::vector<int>{0}, events.attachDetach);
}

TEST_F(HotPlugTest, LongNamesDoNotStallTheWatch)
{
    Events events;
    auto brix = watching(events);
    std::ofstream(environment.deviceDirectory + std::string(200, 'n'));
    std::ofstream(environment.deviceDirectory + "hidraw" + std::string(194, '7'));
    sys->addModule(8, module);
    ASSERT_TRUE(events.waitFor(1));
    std::lock_guard<std::mutex> guard(events.mutex);
    EXPECT_EQ(std::make_pair(1, 8), events.withId[0]);
    EXPECT_EQ(0, brix->GetCallbackThreadErrorNumber());
}

TEST_F(HotPlugTest, NoCallbackAfterClose)
{
    Events events;
    auto brix = watching(events);
    // Stopping needs no signal: the process's SIGUSR1 stays as it was.
    struct sigaction action{};
    ASSERT_EQ(0, ::sigaction(SIGUSR1, nullptr, &action));
    EXPECT_EQ(SIG_DFL, action.sa_handler);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, brix->CloseDevice());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    sys->addModule(9, module);
    EXPECT_FALSE(events.waitFor(1, 300ms));
}

TEST_F(HotPlugTest, CloseWaitsForTheRunningCallback)
{
    Events events;
    events.hold = 300ms;
    auto brix = watching(events);
    sys->addModule(9, module);
    sys->addModule(10, module);
    for (int i = 0; i < 5000 && !events.inside; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(events.inside);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, brix->CloseDevice());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(events.finished);
    std::size_t seen;
    {
        std::lock_guard<std::mutex> guard(events.mutex);
        seen = events.withId.size();
    }
    EXPECT_EQ(1u, seen) << "the second event is not delivered after close";
    std::this_thread::sleep_for(400ms);
    std::lock_guard<std::mutex> guard(events.mutex);
    EXPECT_EQ(seen, events.withId.size());
}

TEST_F(HotPlugTest, CloseInsideACallbackIsRefused)
{
    Events events;
    auto brix = watching(events);
    events.closer = brix.get();
    sys->addModule(9, module);
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(EDEADLK, events.closeResult);
    EXPECT_EQ(1, brix->GetBrixID());
    events.closer = nullptr;
    EXPECT_EQ(0, brix->CloseDevice());
}

TEST_F(HotPlugTest, WatchSetBeforeOpeningAndNotRestartedAfterClosing)
{
    Events events;
    Brix brix(1, environment);
    ASSERT_EQ(0, brix.SetCallBackWithIDProc(onEventWithId, &events));
    ASSERT_EQ(0, brix.SetCallBackProc(onAttachDetach, &events));
    sys->addModule(9, module);
    ASSERT_TRUE(events.waitFor(1));
    ASSERT_EQ(0, brix.OpenDevice(0));
    sys->remove(1);
    ASSERT_TRUE(events.waitFor(2));
    {
        std::lock_guard<std::mutex> guard(events.mutex);
        EXPECT_EQ((std::vector<int>{1, 0}), events.attachDetach);
    }
    ASSERT_EQ(0, brix.CloseDevice());
    ASSERT_EQ(0, brix.SetCallBackProc(onAttachDetach, &events));
    sys->addModule(11, module);
    EXPECT_FALSE(events.waitFor(3, 300ms));
}

TEST_F(HotPlugTest, WatchErrorsReachTheHandler)
{
    Events events;
    gErrorEvents = &events;
    environment.deviceDirectory = (mScratch / "missing").string() + "/";
    Brix brix(1, environment);
    ASSERT_EQ(0, brix.SetCallbackErrorHandlerProc(onError));
    EXPECT_EQ(ENOENT, brix.SetCallBackWithIDProc(onEventWithId, &events));
    EXPECT_EQ(ENOENT, events.lastError.load());
    EXPECT_EQ(1, events.errors.load());
    EXPECT_EQ(ENOENT, brix.GetCallbackThreadErrorNumber());
    gErrorEvents = nullptr;
}

} // namespace
