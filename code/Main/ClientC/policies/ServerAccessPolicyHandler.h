#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "policies/CSinglePolicy.h"
#include "policies/GatewaySelection.h"
#include "framing/Message.h"
#include "policies/Policies.h"
#include "System/AddressV4.h"
#include "messages.pb.h"

namespace quilox
{
// The server access policies (message 15) and their keys (message 16): one record per policy,
// with its four keys and the gateway address through which the tunnel service reaches it.
// Addresses in network order. A policy that applies the tunnel but got no keys is not installed
// with zero keys: it is logged and left out; forward and reject policies need none.
class ServerAccessPolicyHandler
{
public:
    explicit ServerAccessPolicyHandler(Policies& policies,
                                       GatewaySelection::Probe probe = PortChecker::checkParallel);

    // defaultAddress: the connected server's address with its tunnel port.
    void parsePolicyMessage(const Message& message, std::uint32_t& count, const AddressV4& defaultAddress,
                            std::uint32_t userId, std::uint8_t zone);
    void getGatewaysAddressesFromMessage(const std::vector<messages::GatewayInfo>& gateways,
                                         const AddressV4& defaultAddress, std::uint32_t userId, std::uint8_t zone);
    AddressV4 findGatewayAccessAddress(const messages::ServerAccessPolicy& policy,
                                       const AddressV4& defaultAddress) const;
    // Replaces an earlier record of the same policy id, keys included.
    void getServerAccessPolicyFromMessage(const messages::ServerAccessPolicy& policy, const AddressV4& defaultAddress);

    // clientIp and serverIp: the connection's local and server addresses as dotted text.
    void parseKeysAndInfoMessage(const Message& message, const std::string& clientIp, const std::string& serverIp,
                                 std::uint32_t userId);
    // A key whose policy id no policy announced is ignored.
    void getServerAccessPolicyKeyFromMessage(const messages::ServerAccessPolicyKey& key);
    // The records in ascending policy id; the latest merge of the login stands.
    void mergeReceivedPoliciesWithKeys();
    void preparePoliciesInfo(const std::string& receivedServerIp, const std::string& clientIp,
                             const std::string& serverIp, std::uint32_t userId);
    std::vector<CSinglePolicy> getServerAccessPolicies() const { return mMerged; }

    // Hands the merged records to the policies.
    void apply();
    void prepareServerAccessPolicyBuffer();

    std::unordered_map<std::uint32_t, AddressV4> getGatewaysAccessAddress() const;
    // Read by the keep-alive thread while the login may still fill the table.
    std::vector<AddressV4> gatewayAccessAddresses() const;

private:
    Policies& mPolicies;
    const GatewaySelection::Probe mProbe;
    std::map<std::uint32_t, CSinglePolicy> mReceived;
    std::vector<CSinglePolicy> mMerged;
    mutable std::mutex mGatewaysMutex;
    std::unordered_map<std::uint32_t, AddressV4> mGateways;
};
} // namespace quilox
