#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "policies/AdvancedPolicyHandler.h"
#include "links/ClientPraxConnection.h"
#include "login/ConnectionPorts.h"
#include "policies/GatewaySelection.h"
#include "policies/ModernPolicyHandler.h"
#include "policies/Policies.h"
#include "policies/ServerAccessPolicyHandler.h"
#include "policies/ServiceHandler.h"

namespace quilox
{
// One connection's policy messages in the order the login drives them: the server access
// policies and their keys, the advanced and the modern policies, all collected in one Policies
// for the tunnel service; and the services list the user sees.
class ZonePolicies : public PolicyPort
{
public:
    ZonePolicies(std::shared_ptr<ClientPraxConnection> link, std::shared_ptr<ServiceHandler> services,
                 std::shared_ptr<const ConnectionUser> user, std::uint8_t zone, PolicyLimits limits = PolicyLimits(),
                 GatewaySelection::Probe probe = PortChecker::checkParallel);

    void parseServerAccessPolicyMessage(const Message& message, std::uint32_t& count, const std::string& serverIp,
                                        std::uint16_t tunnelPort, std::uint32_t userId, std::uint8_t zone) override;
    // The keys, then the services list gets the merged policies, then they are applied.
    void applyServerAccessPolicyKeys(const Message& message, const std::string& localIp, const std::string& serverIp,
                                     std::uint32_t userId) override;
    void appendAdvancedPolicies(const Message& message, bool restart, std::uint32_t& count) override;
    void appendModernPolicies(const Message& message, bool restart, std::uint32_t& count) override;
    bool hasAnyPolicies() const override { return mPolicies.hasAnyPolicies(); }
    void sendPoliciesToService(std::uint8_t zone) override;
    void prepareServices() override { mServices->prepare(); }
    std::string getJsonServices() const override { return mServices->getJsonServices(); }

    // What the next apply request holds.
    const prax_c_messages::PoliciesRequest& request() const { return mPolicies.request(); }
    std::vector<AddressV4> gatewayAccessAddresses() const override { return mServerAccess.gatewayAccessAddresses(); }

private:
    const std::shared_ptr<ServiceHandler> mServices;
    const std::shared_ptr<const ConnectionUser> mUser;
    Policies mPolicies;
    ServerAccessPolicyHandler mServerAccess;
    AdvancedPolicyHandler mAdvanced;
    ModernPolicyHandler mModern;
};
} // namespace quilox
