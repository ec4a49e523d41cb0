#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClientPraxConnection.h"
#include "ConnectionPorts.h"
#include "GatewaySelection.h"
#include "ServiceHandler.h"
#include "messages.pb.h"
#include "prax_c.pb.h"

namespace quilox
{
class ConfigFile;

// Bounds on what one login's policies may make.
struct PolicyLimits
{
    // Records one modern policy may split into; a policy beyond it is refused.
    std::size_t maxRecordsPerModernPolicy = 65536;

    // Section "Policies", key "MaxRecordsPerModernPolicy" (0 or unreadable: the default).
    static PolicyLimits fromConfig(const ConfigFile& config);
};

// One connection's policies: server access policies with their keys and gateways, advanced and
// modern policies, the connection information and the must-restart flag, all sent to the
// tunnel service in one apply request; and the services list derived from them.
class ZonePolicies : public PolicyPort
{
public:
    ZonePolicies(std::shared_ptr<ClientPraxConnection> link, std::shared_ptr<ServiceHandler> services,
                 std::shared_ptr<const ConnectionUser> user, std::uint8_t zone, PolicyLimits limits = PolicyLimits(),
                 GatewaySelection::Probe probe = PortChecker::checkParallel);

    void parseServerAccessPolicyMessage(const Message& message, std::uint32_t& count, const std::string& serverIp,
                                        std::uint16_t tunnelPort, std::uint32_t userId, std::uint8_t zone) override;
    void applyServerAccessPolicyKeys(const Message& message, const std::string& localIp, const std::string& serverIp,
                                     std::uint32_t userId) override;
    void appendAdvancedPolicies(const Message& message, bool restart, std::uint32_t& count) override;
    void appendModernPolicies(const Message& message, bool restart, std::uint32_t& count) override;
    bool hasAnyPolicies() const override;
    void sendPoliciesToService(std::uint8_t zone) override;
    void prepareServices() override { mServices->prepare(); }
    std::string getJsonServices() const override { return mServices->getJsonServices(); }

    // What the next apply request holds.
    const prax_c_messages::PoliciesRequest& request() const { return mRequest; }
    std::unordered_map<std::uint32_t, AddressV4> getGatewaysAccessAddress() const;
    // Read by the keep-alive thread while the login may still fill the table.
    std::vector<AddressV4> gatewayAccessAddresses() const override;

private:
    AddressV4 findGatewayAccessAddress(const messages::ServerAccessPolicy& policy) const;

    const std::shared_ptr<ClientPraxConnection> mLink;
    const std::shared_ptr<ServiceHandler> mServices;
    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint8_t mZone;
    const PolicyLimits mLimits;
    const GatewaySelection::Probe mProbe;
    std::map<std::uint32_t, messages::ServerAccessPolicy> mAccessPolicies;
    mutable std::mutex mGatewaysMutex;
    std::unordered_map<std::uint32_t, AddressV4> mGateways;
    AddressV4 mDefaultAddress{0, 0};
    prax_c_messages::PoliciesRequest mRequest;
};
} // namespace quilox
