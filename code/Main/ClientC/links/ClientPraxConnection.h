#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>

#include "links/ClientControl.h"
#include "clientinfo/ClientRunningMode.h"
#include "links/PraxCGrpcStub.h"
#include "System/AddressV4.h"
#include "links/PraxThreadManager.h"

namespace quilox
{
// The periods of the tunnel-service link; the defaults are the protocol's.
struct PraxLinkTimings
{
    std::chrono::milliseconds retryWait{500};
    std::chrono::milliseconds watchdogPeriod{10000};
};

// The client's one link to the tunnel service: negotiation, policy pushes, removals, port and
// gateway changes, and the watchdog that stops every connection when the service stops
// answering. Does nothing in running mode 3. The watchdog is this object's and is joined
// before it goes.
class ClientPraxConnection
{
public:
    ClientPraxConnection(ClientRunningMode mode, ClientControl& control, std::shared_ptr<PraxCGrpcStub> stub,
                         PraxLinkTimings timings = PraxLinkTimings());
    ~ClientPraxConnection();
    ClientPraxConnection(const ClientPraxConnection&) = delete;
    ClientPraxConnection& operator=(const ClientPraxConnection&) = delete;

    // Three attempts 500 ms apart; starts the watchdog once per object.
    void negotiate();
    std::uint8_t getDriverType() const { return mDriverType; }
    void setPort(std::uint16_t port);
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports);
    void removeAllPolicies();
    void removeUserPolicies(std::uint32_t userId, std::uint8_t zone);
    // The address in network order, as the gateway table keeps it; the tunnel service reads
    // the numeric form, converted here and only here.
    void changeGatewayActivityStatus(const AddressV4& networkOrder, bool active);
    void sendPolicies(const prax_c_messages::PoliciesRequest& request, std::uint32_t userId, std::uint8_t zone);

    bool watchdogRunning() const { return mThreadManager.isRunning(); }
    // Wakes and joins the watchdog.
    void stopWatchdog() { mThreadManager.stop(); }

private:
    const bool mDisabled;
    const bool mCloseOnFailure;
    ClientControl& mControl;
    const std::shared_ptr<PraxCGrpcStub> mStub;
    const PraxLinkTimings mTimings;
    std::atomic<std::uint8_t> mDriverType{0};
    PraxThreadManager mThreadManager;
};
} // namespace quilox
