/*
 * Passes the client's requests on to the tunnel service through one shared stub. negotiate() asks
 * for the driver type, keeps it for getDriverType(), which gives 0 until then, and starts the
 * watchdog that goes on checking the service over the same stub. Running mode WithoutAgent turns
 * the requests into no-ops, and mode Service makes a silent service end the program.
 */
#include "links/ClientPraxConnection.h"

#include <thread>

#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "Protocol/PolicyAddress.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
ClientPraxConnection::ClientPraxConnection(ClientRunningMode mode, ClientControl& control,
                                           std::shared_ptr<PraxCGrpcStub> stub, PraxLinkTimings timings)
    : mDisabled(mode == ClientRunningMode::WithoutAgent), mCloseOnFailure(mode == ClientRunningMode::Service),
      mControl(control), mStub(std::move(stub)), mTimings(timings), mThreadManager(timings.watchdogPeriod)
{
}

ClientPraxConnection::~ClientPraxConnection()
{
    mThreadManager.stop();
}

void ClientPraxConnection::negotiate()
{
    if (mDisabled)
        return;
    spdlog::level::info << std::string("Negotiating with service . . .");
    // Only a missing answer goes round again. Attempts 1 and 2 wait retryWait and continue,
    // attempt 3 fails the call, so a silent service costs three calls and two waits, 1000 ms at
    // the default of 500.
    for (int attempt = 1;; ++attempt)
    {
        try
        {
            mDriverType = static_cast<std::uint8_t>(mStub->getDriverType().type());
            // One watchdog per link: once it has ended, it is not started again.
            mThreadManager.start(mStub, mCloseOnFailure, mControl);
            return;
        }
        catch (const DriverNotLoadedException&)
        {
            // Needs a handler of its own: the catch-all below would turn it into
            // PraxBadResponseException, and the caller could not tell a missing driver from a bad
            // answer.
            throw DriverNotLoadedException();
        }
        catch (const PraxNoResponseException&)
        {
            if (attempt < 3)
            {
                spdlog::level::info << std::string("XANT-C did not respond. retrying...");
                std::this_thread::sleep_for(mTimings.retryWait);
                continue;
            }
            if (mCloseOnFailure)
            {
                spdlog::level::err << std::string("XANT-C did not respond. Client app is going to be closed.");
                // If this call returns, the exception below still tells the caller that there is
                // no link.
                mControl.endProgram(PraxThreadManager::kServiceGoneStatus);
            }
            else
            {
                spdlog::level::err << std::string("XANT-C is not responding.");
            }
            throw PraxNoResponseException();
        }
        catch (...)
        {
            // Also reached when the watchdog cannot be started, since start() is inside the try.
            throw PraxBadResponseException();
        }
    }
}

void ClientPraxConnection::setPort(std::uint16_t port)
{
    if (!mDisabled)
        mStub->setPort(port);
}

void ClientPraxConnection::addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports)
{
    if (!mDisabled)
        mStub->addGatewaysPredefinedPolicies(ports);
}

void ClientPraxConnection::removeAllPolicies()
{
    if (mDisabled)
        return;
    spdlog::level::debug << std::string("Removing all policies . . .");
    mStub->removeAllPolicies();
}

void ClientPraxConnection::removeUserPolicies(std::uint32_t userId, std::uint8_t zone)
{
    if (mDisabled)
        return;
    spdlog::level::debug << Loggable::message("Removing user policies . . .", userId, 0, zone);
    mStub->removeUserPolicies(userId, zone);
}

void ClientPraxConnection::changeGatewayActivityStatus(const AddressV4& networkOrder, bool active)
{
    if (!mDisabled)
        mStub->changeGatewayActivityStatus(PolicyAddress::toNumeric(networkOrder.ip), networkOrder.port, active);
}

void ClientPraxConnection::sendPolicies(const prax_c_messages::PoliciesRequest& request, std::uint32_t userId,
                                        std::uint8_t zone)
{
    if (mDisabled)
        return;
    spdlog::level::debug << Loggable::message("Applying policies . . .", userId, 0, zone);
    mStub->applyPolicies(request, userId, zone);
}

} // namespace quilox
