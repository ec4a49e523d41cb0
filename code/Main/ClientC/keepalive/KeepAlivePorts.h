#pragma once

#include <cstdint>
#include <vector>

#include "System/AddressV4.h"

namespace quilox
{
// Where keep-alive reports lost users and the server's logouts: the connection manager.
class KeepAliveConnectionsPort
{
public:
    virtual ~KeepAliveConnectionsPort() = default;
    virtual void logout(std::uint8_t zone, std::uint32_t userId) = 0;
    virtual void reconnect(std::uint8_t zone, std::uint32_t userId, bool wait) = 0;
};

// Where the server's gateway activity changes go: the tunnel-service link.
class GatewayActivityPort
{
public:
    virtual ~GatewayActivityPort() = default;
    virtual void changeGatewayActivityStatus(std::uint32_t userId, const std::vector<AddressV4>& addresses,
                                             bool active) = 0;
};
} // namespace quilox
