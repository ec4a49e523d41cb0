/*
 * Collects one connection's policies into a single request for the tunnel service. Server access
 * policies are first stored by id together with the gateway addresses; the later key message
 * merges them with their keys and writes them to the request. Advanced and modern policies go into
 * the request directly. sendPoliciesToService() then hands over whatever has been gathered. The
 * gateway table has its own mutex because another thread may read it during the login.
 */
#include "ZonePolicies.h"

#include <stdexcept>

#include "Config/ConfigFile.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "PayloadParse.h"
#include "Protocol/ModernPolicyAdapter.h"
#include "Protocol/ModernPolicySplitter.h"
#include "Protocol/PolicyAddress.h"
#include "Protocol/ServerAccessPolicyMerge.h"

namespace quilox
{
PolicyLimits PolicyLimits::fromConfig(const ConfigFile& config)
{
    PolicyLimits limits;
    const std::string text = config.getStringValue("Policies", "MaxRecordsPerModernPolicy", "");
    try
    {
        // An empty text counts as 0, and 0 keeps the default. Text that is no number, or one too
        // large, makes stoull throw, which also leaves the default in place.
        const unsigned long long value = text.empty() ? 0 : std::stoull(text);
        if (value > 0)
            limits.maxRecordsPerModernPolicy = static_cast<std::size_t>(value);
    }
    catch (const std::exception&)
    {
    }
    return limits;
}

ZonePolicies::ZonePolicies(std::shared_ptr<ClientPraxConnection> link, std::shared_ptr<ServiceHandler> services,
                           std::shared_ptr<const ConnectionUser> user, std::uint8_t zone, PolicyLimits limits,
                           GatewaySelection::Probe probe)
    : mLink(std::move(link)), mServices(std::move(services)), mUser(std::move(user)), mZone(zone), mLimits(limits),
      mProbe(std::move(probe))
{
}

void ZonePolicies::parseServerAccessPolicyMessage(const Message& message, std::uint32_t& count,
                                                  const std::string& serverIp, std::uint16_t tunnelPort,
                                                  std::uint32_t userId, std::uint8_t zone)
{
    const auto proto = parsePayload<messages::ServerAccessPolicyMessage>(message);
    // Set before the gateways are looked at, since the selection takes it as an argument and
    // findGatewayAccessAddress() falls back to it.
    mDefaultAddress = AddressV4(PolicyAddress::fromText(serverIp, ByteOrder::Network), tunnelPort);
    if (!proto.gateways_info().empty())
    {
        const std::vector<messages::GatewayInfo> gateways(proto.gateways_info().begin(), proto.gateways_info().end());
        for (const auto& result : GatewaySelection::selectAll(gateways, mDefaultAddress, mProbe))
        {
            for (const auto& line : result.failedChecks)
                writeLogLine(spdlog::level::info, Loggable::message(line, userId, 0, zone));
            {
                // Held just for the insertion, so logging does not keep the keep-alive reader
                // waiting. A gateway id seen before gets the new address.
                std::lock_guard<std::mutex> lock(mGatewaysMutex);
                mGateways.insert_or_assign(result.gatewayId, result.address);
            }
            writeLogLine(spdlog::level::info, Loggable::message(result.logText, userId, 0, zone));
        }
    }
    // Keyed by policy id: a policy that comes again replaces the stored one.
    for (const auto& policy : proto.server_access_policies())
        mAccessPolicies[policy.policy_id()] = policy;
    count = static_cast<std::uint32_t>(proto.server_access_policies_size());
}

// Picks the address in a fixed order. Once the table has entries, it alone decides, and an id it
// lacks gets the default address. With an empty table, the policy's own address is used if both
// its IP and the low 16 bits of its port are nonzero; otherwise the default is used. A policy with
// an IP but port 0 therefore gets the default.
AddressV4 ZonePolicies::findGatewayAccessAddress(const messages::ServerAccessPolicy& policy) const
{
    if (!mGateways.empty())
    {
        const auto found = mGateways.find(policy.gateway_id());
        return found == mGateways.end() ? mDefaultAddress : found->second;
    }
    if (policy.gateway_access_ip() != 0 && (policy.gateway_access_port() & 0xFFFFu) != 0)
        return AddressV4(policy.gateway_access_ip(), PolicyAddress::port(policy.gateway_access_port()));
    return mDefaultAddress;
}

std::unordered_map<std::uint32_t, AddressV4> ZonePolicies::getGatewaysAccessAddress() const
{
    std::lock_guard<std::mutex> lock(mGatewaysMutex);
    return mGateways;
}

std::vector<AddressV4> ZonePolicies::gatewayAccessAddresses() const
{
    std::vector<AddressV4> addresses;
    std::lock_guard<std::mutex> lock(mGatewaysMutex);
    for (const auto& entry : mGateways)
        addresses.push_back(entry.second);
    return addresses;
}

// Needs parseServerAccessPolicyMessage() to have run: before that there are no stored policies to
// merge and the default address is still 0:0.
void ZonePolicies::applyServerAccessPolicyKeys(const Message& message, const std::string& localIp,
                                               const std::string& serverIp, std::uint32_t userId)
{
    const auto keys = parsePayload<messages::ServerAccessPolicyKeyMessage>(message);
    std::vector<messages::ServerAccessPolicy> policies;
    for (const auto& entry : mAccessPolicies)
        policies.push_back(entry.second);
    // The merge asks back for each gateway through this callback, so the addresses are those known
    // now, not those at the time the policies arrived.
    const auto merged = ServerAccessPolicyMerge::merge(policies, keys, [this](const messages::ServerAccessPolicy& p) {
        const AddressV4 address = findGatewayAccessAddress(p);
        return ServerAccessPolicyMerge::Gateway{address.ip, address.port};
    });
    auto* info = mRequest.mutable_client_connection_info();
    info->set_client_ip(PolicyAddress::fromText(localIp, ByteOrder::Network));
    info->set_connected_server_ip(PolicyAddress::fromText(serverIp, ByteOrder::Network));
    info->set_user_id(userId);
    info->set_received_server_ip(PolicyAddress::fromText(keys.server_ip(), ByteOrder::Network));
    // The services list gets the same merged policies as the request; it is not rebuilt until
    // prepareServices() is called.
    mServices->setPolicies(merged.policies);
    // The latest merge stands: a second key message does not send the policies twice.
    auto* list = mRequest.mutable_server_access_policies()->mutable_server_access_policies();
    list->Clear();
    for (const auto& policy : merged.policies)
        *list->Add() = policy;
}

void ZonePolicies::appendAdvancedPolicies(const Message& message, bool restart, std::uint32_t& count)
{
    auto proto = parsePayload<messages::AdvancedPoliciesMessage>(message);
    // Read before the move below, which may leave the message empty.
    count = static_cast<std::uint32_t>(proto.advanced_policies_size());
    *mRequest.mutable_advanced_policies() = std::move(proto);
    // The flag is only ever set here and in appendModernPolicies(), so a later message without
    // restart does not take it back.
    if (count != 0 && restart)
        mRequest.set_must_restart(true);
}

// Adds to the records already in the request, whereas appendAdvancedPolicies() replaces its part.
// The count is that of the policies received, including refused ones, and not of the records: two
// policies that split into three records each give a count of 2 and six records.
void ZonePolicies::appendModernPolicies(const Message& message, bool restart, std::uint32_t& count)
{
    const auto proto = parsePayload<messages::ModernPoliciesMessage>(message);
    count = static_cast<std::uint32_t>(proto.modern_policies_size());
    auto* list = mRequest.mutable_modern_policies()->mutable_modern_policies();
    for (const auto& policy : proto.modern_policies())
    {
        std::vector<ModernPolicy> records;
        try
        {
            // A length_error refuses this one policy. It is thrown before any of its records reach
            // the request, so no policy is added in part.
            records = ModernPolicySplitter::extractPolicy(ModernPolicyAdapter::toModernPolicy(policy),
                                                          mLimits.maxRecordsPerModernPolicy);
        }
        catch (const std::length_error& e)
        {
            writeLogLine(spdlog::level::err,
                         Loggable::message(std::string("Policy refused: ") + e.what(), mUser->userId(), 0, mZone));
            continue;
        }
        for (auto& record : records)
        {
            ModernPolicyAdapter::toModernPolicyMessage(record, list->Add());
            // The record's keys are wiped as soon as the message has been filled from them, so
            // this copy does not linger in memory.
            record.wipeKeys();
        }
    }
    if (count != 0 && restart)
        mRequest.set_must_restart(true);
}

// Looks at the request, not at the stored policies: server access policies count only after their
// keys have been applied.
bool ZonePolicies::hasAnyPolicies() const
{
    return mRequest.advanced_policies().advanced_policies_size() + mRequest.modern_policies().modern_policies_size() +
               mRequest.server_access_policies().server_access_policies_size() >
           0;
}

void ZonePolicies::sendPoliciesToService(std::uint8_t zone)
{
    mLink->sendPolicies(mRequest, mUser->userId(), zone);
}
} // namespace quilox
