/*
 * Repeats a health check on a watchdog thread and acts on the first one that fails. There is no
 * second try here, unlike in the negotiation.
 */
#include "links/PraxThreadManager.h"

#include "Config/LogRouter.h"
#include "notices/UserInterfaceMessage.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
PraxThreadManager::PraxThreadManager(std::chrono::milliseconds period) : mThread(period) {}

PraxThreadManager::~PraxThreadManager()
{
    stop();
}

void PraxThreadManager::start(std::shared_ptr<PraxCGrpcStub> stub, bool closeOnFailure, ClientControl& control)
{
    mCloseOnFailure = closeOnFailure;
    // The exchange lets one caller through even if two start at once. The flag is not set back by
    // stop(), so a stopped watchdog stays stopped.
    if (mStarted.exchange(true))
        return;
    // The loop shares ownership of the stub but only borrows control, which must live until stop()
    // has joined the thread.
    mThread.start([this, stub = std::move(stub), &control] { return run(*stub, control); });
}

void PraxThreadManager::stop()
{
    mThread.stop();
}

bool PraxThreadManager::run(PraxCGrpcStub& stub, ClientControl& control)
{
    if (stub.verifyPraxHealthStatus(PraxCGrpcStub::kServiceName))
        return true;
    if (mCloseOnFailure)
    {
        spdlog::level::err << std::string("XANT-C did not respond. Client app is going to be closed.");
        control.endProgram(kServiceGoneStatus);
        return false;
    }
    // Runs on the watchdog's own thread, before the user is told.
    control.stopConnections();
    spdlog::level::err << std::string("XANT-C is not responding.");
    UserInterfaceMessage::handleException(PraxNoResponseException());
    return false;
}
} // namespace quilox
