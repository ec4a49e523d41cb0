#pragma once

#include <memory>

#include "links/ClientPraxConnection.h"
#include "login/ConnectionPorts.h"

namespace quilox
{
// One connection's view of the tunnel-service link: the zone's user id goes with its
// removals, the token's tunnel port stands for servers without one.
class ZoneTunnelLink : public TunnelPort
{
public:
    ZoneTunnelLink(std::shared_ptr<ClientPraxConnection> link, std::shared_ptr<const ConnectionUser> user,
                   std::uint16_t defaultPort)
        : mLink(std::move(link)), mUser(std::move(user)), mDefaultPort(defaultPort)
    {
    }

    std::uint8_t getDriverType() override { return mLink->getDriverType(); }
    std::uint16_t defaultPraxPort() override { return mDefaultPort; }
    void removeUserPolicies(std::uint8_t zone) override { mLink->removeUserPolicies(mUser->userId(), zone); }

private:
    const std::shared_ptr<ClientPraxConnection> mLink;
    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint16_t mDefaultPort;
};
} // namespace quilox
