#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "System/AddressV4.h"

namespace quilox
{
// What the connection manager itself asks of the tunnel service link.
class TunnelServiceLink
{
public:
    virtual ~TunnelServiceLink() = default;
    // Negotiates with the service and drops every policy it holds.
    virtual void connect() = 0;
    virtual void removeAllPolicies() = 0;
    virtual void setPraxPort(std::uint16_t port) = 0;
    virtual void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) = 0;
    // The address in network order, as the connections' gateway tables hold it.
    virtual void changeGatewayActivityStatus(const AddressV4& networkOrder, bool active) = 0;
};

// The keep-alive layer's logout datagram.
class LogoutSender
{
public:
    virtual ~LogoutSender() = default;
    virtual void sendLogout(std::uint32_t userId, const std::string& keepAliveHmac, const std::string& serverIp,
                            std::uint8_t type, const std::string& reason) = 0;
};

// The agent's record of the client's process id.
class ClientPidReporter
{
public:
    virtual ~ClientPidReporter() = default;
    // Throws std::exception when the agent cannot be told.
    virtual void setPID(std::int32_t pid) = 0;
};
} // namespace quilox
