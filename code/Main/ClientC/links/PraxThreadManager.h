#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "links/ClientControl.h"
#include "links/PraxCGrpcStub.h"
#include "links/WatchdogThread.h"

namespace quilox
{
// The tunnel-service watchdog: checks the service's health every period from the first start
// on; when it stops answering it ends the program (close on failure) or stops every connection
// and tells the user, and ends. One watchdog per object: once started, later starts only take
// the close-on-failure flag. Its thread is this object's and is joined by stop().
class PraxThreadManager
{
public:
    // The program's status when it ends because the tunnel service is gone.
    static constexpr int kServiceGoneStatus = 1;

    explicit PraxThreadManager(std::chrono::milliseconds period = std::chrono::milliseconds(10000));
    ~PraxThreadManager();
    PraxThreadManager(const PraxThreadManager&) = delete;
    PraxThreadManager& operator=(const PraxThreadManager&) = delete;

    void start(std::shared_ptr<PraxCGrpcStub> stub, bool closeOnFailure, ClientControl& control);
    // Wakes and joins the watchdog.
    void stop();
    bool isRunning() const { return mThread.isRunning(); }

private:
    // One check; false ends the watchdog.
    bool run(PraxCGrpcStub& stub, ClientControl& control);

    std::atomic<bool> mStarted{false};
    std::atomic<bool> mCloseOnFailure{false};
    WatchdogThread mThread;
};
} // namespace quilox
