// What the policy lists need from the service that owns them.
#pragma once

#include "policies/GSPADItem.h"
#include "policies/SpadEntry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

using PredefinedPolicyKeyBytes = std::array<unsigned char, 16>;

class IPolicyHost {
public:
    virtual ~IPolicyHost() = default;

    // Packet workers, 1 to 64: one cipher and hash handle each per association.
    virtual uint32_t workerCount() const = 0;
    // The tunnel port in network order.
    virtual uint16_t tunnelPort() const = 0;
    // The host's connected IPv4 addresses in network order; the first is the default.
    virtual const std::vector<uint32_t>& hostAddresses() const = 0;
    virtual AddPolicyLogType addPolicyLogType() const = 0;
    // Counts one policy addition or removal for the status line.
    virtual void countStateChange() = 0;
    // Probes the route to a new outbound tunnel destination (network order).
    virtual void routeRequest(uint32_t outerDestination) = 0;
    // Releases a removed user's virtual-address entries and, with `release`, its virtual
    // address and traffic records.
    virtual void releaseUserAddresses(bool release, uint32_t secondAddress, uint32_t address) = 0;
    // The policy items assigned by the administrator through the configuration: the items
    // handed back go into the lists; a host may insert them itself and hand none back.
    virtual bool getPraxGSPADs(std::vector<GSPADItem>& items) = 0;
    // The key of the built-in entries, shared with the gateways; none when not configured.
    virtual std::optional<PredefinedPolicyKeyBytes> predefinedPolicyKey() = 0;
};
