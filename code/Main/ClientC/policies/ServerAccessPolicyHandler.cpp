/*
 * Builds the tunnel service's access records from two messages that must come in order. The first
 * fills the gateway table and the records by policy id; the second puts keys on those records and
 * merges the usable ones. apply() then hands the merged list to the shared Policies, which has
 * received the connection information already in the key step. The mutex guards the gateway table
 * alone, so the records and the merged list must stay with the one thread that drives the
 * messages.
 */
#include "policies/ServerAccessPolicyHandler.h"

#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "framing/PayloadParse.h"
#include "Protocol/ActionWord.h"
#include "Protocol/PolicyAddress.h"

namespace quilox
{
// The policies object is kept by reference and must outlive this handler.
ServerAccessPolicyHandler::ServerAccessPolicyHandler(Policies& policies, GatewaySelection::Probe probe)
    : mPolicies(policies), mProbe(std::move(probe))
{
}

void ServerAccessPolicyHandler::parsePolicyMessage(const Message& message, std::uint32_t& count,
                                                   const AddressV4& defaultAddress, std::uint32_t userId,
                                                   std::uint8_t zone)
{
    const auto proto = parsePayload<messages::ServerAccessPolicyMessage>(message);
    if (!proto.gateways_info().empty())
    {
        // Gateways go first because each policy below looks up its gateway while its record is
        // built; in the other order it would be resolved against the old table.
        getGatewaysAddressesFromMessage({proto.gateways_info().begin(), proto.gateways_info().end()},
                                        defaultAddress, userId, zone);
    }
    for (const auto& policy : proto.server_access_policies())
        getServerAccessPolicyFromMessage(policy, defaultAddress);
    // Counts the entries of the message, not the records kept: two policies with the same id count
    // as 2 but leave one record.
    count = static_cast<std::uint32_t>(proto.server_access_policies_size());
}

void ServerAccessPolicyHandler::getGatewaysAddressesFromMessage(const std::vector<messages::GatewayInfo>& gateways,
                                                                const AddressV4& defaultAddress,
                                                                std::uint32_t userId, std::uint8_t zone)
{
    // The selection finishes before the first insertion and outside the lock, so a thread reading
    // the table never waits for the probe.
    for (const auto& result : GatewaySelection::selectAll(gateways, defaultAddress, mProbe))
    {
        for (const auto& line : result.failedChecks)
            writeLogLine(spdlog::level::info, Loggable::message(line, userId, 0, zone));
        {
            std::lock_guard<std::mutex> lock(mGatewaysMutex);
            // A repeated gateway id takes the newest address; ids from earlier messages stay in
            // the table.
            mGateways.insert_or_assign(result.gatewayId, result.address);
        }
        writeLogLine(spdlog::level::info, Loggable::message(result.logText, userId, 0, zone));
    }
}

AddressV4 ServerAccessPolicyHandler::findGatewayAccessAddress(const messages::ServerAccessPolicy& policy,
                                                              const AddressV4& defaultAddress) const
{
    std::lock_guard<std::mutex> lock(mGatewaysMutex);
    // Once the table has an entry, it alone decides. With only gateway 3 known, a policy for
    // gateway 5 gets the default address, even if it carries an address of its own.
    if (!mGateways.empty())
    {
        const auto found = mGateways.find(policy.gateway_id());
        return found == mGateways.end() ? defaultAddress : found->second;
    }
    // The policy's own address counts only when both parts are set; an address with port 0 falls
    // through to the default.
    if (policy.gateway_access_ip() != 0 && PolicyAddress::port(policy.gateway_access_port()) != 0)
        return AddressV4(policy.gateway_access_ip(), PolicyAddress::port(policy.gateway_access_port()));
    return defaultAddress;
}

void ServerAccessPolicyHandler::getServerAccessPolicyFromMessage(const messages::ServerAccessPolicy& policy,
                                                                 const AddressV4& defaultAddress)
{
    CSinglePolicy record;
    record.serverIp = policy.server_ip();
    record.serverSubnetMask = policy.server_subnetmask();
    // Only the low byte is kept, so 262 (0x106) would be stored as 6.
    record.protocol = static_cast<std::uint8_t>(policy.protocol() & 0xFFu);
    record.firstSpi = policy.start_index();
    record.startPort = policy.start_port();
    record.endPort = policy.end_port();
    record.actionType = policy.action_type();
    record.compressionStatus = policy.compression_status() ? 1 : 0;
    record.ipRangeMode = static_cast<std::uint8_t>(policy.ip_range_mode() & 0xFFu);
    // The address is resolved once and copied into the record; a later change of the gateway table
    // does not reach it unless the policy is received again.
    const AddressV4 gateway = findGatewayAccessAddress(policy, defaultAddress);
    record.gatewayAccessIp = gateway.ip;
    record.gatewayAccessPort = gateway.port;
    mReceived.insert_or_assign(policy.policy_id(), record);
}

void ServerAccessPolicyHandler::parseKeysAndInfoMessage(const Message& message, const std::string& clientIp,
                                                        const std::string& serverIp, std::uint32_t userId)
{
    const auto keys = parsePayload<messages::ServerAccessPolicyKeyMessage>(message);
    for (const auto& key : keys.server_access_policies_keys())
        getServerAccessPolicyKeyFromMessage(key);
    // The merge copies the records, so it has to wait until every key of the message is in place.
    mergeReceivedPoliciesWithKeys();
    preparePoliciesInfo(keys.server_ip(), clientIp, serverIp, userId);
}

void ServerAccessPolicyHandler::getServerAccessPolicyKeyFromMessage(const messages::ServerAccessPolicyKey& key)
{
    const auto found = mReceived.find(key.policy_id());
    if (found == mReceived.end())
        return;
    CSinglePolicy& record = found->second;
    record.inputHashKey = KeySlot(key.input_hash_key());
    record.inputEncryptionKey = KeySlot(key.input_encryption_key());
    record.outputHashKey = KeySlot(key.output_hash_key());
    record.outputEncryptionKey = KeySlot(key.output_encryption_key());
    record.keysReceived = true;
}

void ServerAccessPolicyHandler::mergeReceivedPoliciesWithKeys()
{
    mMerged.clear();
    for (const auto& [id, record] : mReceived)
    {
        // A record skipped here stays in mReceived, so a later key message can still bring it into
        // the next merge.
        if (!record.keysReceived && ActionWord::needsKeys(record.actionType))
        {
            spdlog::level::err << Loggable::format(
                "Server access policy [%s] applies the tunnel but has no keys; it is left out.", id);
            continue;
        }
        mMerged.push_back(record);
    }
}

void ServerAccessPolicyHandler::preparePoliciesInfo(const std::string& receivedServerIp, const std::string& clientIp,
                                                    const std::string& serverIp, std::uint32_t userId)
{
    ClientConnectionInfo info;
    info.clientIp = PolicyAddress::fromText(clientIp, ByteOrder::Network);
    info.connectedServerIp = PolicyAddress::fromText(serverIp, ByteOrder::Network);
    info.userId = userId;
    info.receivedServerIp = PolicyAddress::fromText(receivedServerIp, ByteOrder::Network);
    mPolicies.setConnectionInfo(info);
}

// Has an effect only after a merge: before the first one it hands over an empty list.
void ServerAccessPolicyHandler::apply()
{
    prepareServerAccessPolicyBuffer();
}

void ServerAccessPolicyHandler::prepareServerAccessPolicyBuffer()
{
    mPolicies.setServerAccessPolicies(mMerged);
}

std::unordered_map<std::uint32_t, AddressV4> ServerAccessPolicyHandler::getGatewaysAccessAddress() const
{
    std::lock_guard<std::mutex> lock(mGatewaysMutex);
    return mGateways;
}

// Walks a copy of the table, so the lock is already released in the loop. The order is
// unspecified, and an address shared by two gateways appears twice.
std::vector<AddressV4> ServerAccessPolicyHandler::gatewayAccessAddresses() const
{
    std::vector<AddressV4> addresses;
    for (const auto& entry : getGatewaysAccessAddress())
        addresses.push_back(entry.second);
    return addresses;
}
} // namespace quilox
