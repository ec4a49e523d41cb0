// The service object as its control parts see it: the PraxC gRPC service, the client policies
// it receives and the host of the policy lists. The packet path's view of the service, then
// the lock, the settings and the control of the service, its driver and its policies.
#pragma once

#include "service/packetpath/PacketPathHost.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class FilterDriver;
class ScopeLock;
struct XANTSetting;

class ServiceControl : public PacketPathHost {
public:
    // Holds every worker mutex until released, so no packet is in flight meanwhile.
    virtual std::unique_ptr<ScopeLock> lock() = 0;
    // The running settings; here TCPMSS and PraxPort are in network byte order.
    virtual const XANTSetting& settings() const = 0;
    virtual std::size_t workerCount() const = 0;
    virtual bool ready() const = 0;
    // Asks the main loop for a full restart and waits until the new pass filters (or the
    // service stopped).
    virtual void requestRestart() = 0;
    // The capture driver; null when there is none.
    virtual FilterDriver* driver() const = 0;
    virtual bool driverLoaded() const = 0;
    // Counts one policy addition or removal for the status line.
    virtual void countStateChange() = 0;
    // Removes the user's entries under the service lock, then releases the addresses given;
    // with none given, those under which the user's entries stood.
    virtual void DeletePoliciesForPeerIDWithLockGuard(uint32_t userId, uint32_t address, uint32_t secondAddress,
                                                      bool release) = 0;
    // Sets the running tunnel port (network order) and marks it as set over gRPC.
    virtual void setTunnelPortOverGrpc(uint16_t port) = 0;
    // Set once the predefined client policies were added after the last (re)start.
    virtual std::atomic<bool>& predefinedPoliciesAddedFlag() = 0;
};
