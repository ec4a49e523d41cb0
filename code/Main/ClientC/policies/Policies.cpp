/*
 * Collects policies and connection data in one request and sends it over the link for a user and
 * zone. The setters treat earlier content differently: advanced and server access policies are
 * replaced, modern policies accumulate, and the restart flag can be raised but not lowered.
 * Sending does not clear the request here, so whatever was set before goes out again with a second
 * send.
 */
#include "policies/Policies.h"

#include "Protocol/ModernPolicyAdapter.h"

namespace quilox
{
Policies::Policies(std::shared_ptr<ClientPraxConnection> link) : mLink(std::move(link)) {}

void Policies::setAdvancedPolicies(const messages::AdvancedPoliciesMessage& message)
{
    *mRequest.mutable_advanced_policies() = message;
}

void Policies::setModernPolicies(const std::vector<ModernPolicy>& records)
{
    auto* list = mRequest.mutable_modern_policies()->mutable_modern_policies();
    // Reserve takes the total capacity, not the increase: with 3 records held and 2 coming it is
    // asked for 5. Appending matters because the records arrive in one call per policy.
    list->Reserve(list->size() + static_cast<int>(records.size()));
    for (const auto& record : records)
        ModernPolicyAdapter::toModernPolicyMessage(record, list->Add());
}

void Policies::setServerAccessPolicies(const std::vector<CSinglePolicy>& records)
{
    auto* list = mRequest.mutable_server_access_policies()->mutable_server_access_policies();
    // Cleared first, so a repeated call does not double the list and an empty vector leaves no
    // server access policies.
    list->Clear();
    for (const auto& record : records)
    {
        auto* out = list->Add();
        out->set_server_ip(record.serverIp);
        out->set_server_subnet_mask(record.serverSubnetMask);
        out->set_protocol(record.protocol);
        out->set_input_hash_key(record.inputHashKey.bytes());
        out->set_input_encryption_key(record.inputEncryptionKey.bytes());
        out->set_output_hash_key(record.outputHashKey.bytes());
        out->set_output_encryption_key(record.outputEncryptionKey.bytes());
        out->set_first_spi(record.firstSpi);
        out->set_start_port(record.startPort);
        out->set_end_port(record.endPort);
        out->set_action_type(record.actionType);
        out->set_compression_status(record.compressionStatus);
        out->set_ip_range_mode(record.ipRangeMode);
        out->set_gateway_access_ip(record.gatewayAccessIp);
        out->set_gateway_access_port(record.gatewayAccessPort);
    }
}

void Policies::setConnectionInfo(const ClientConnectionInfo& info)
{
    auto* out = mRequest.mutable_client_connection_info();
    out->set_client_ip(info.clientIp);
    out->set_connected_server_ip(info.connectedServerIp);
    out->set_user_id(info.userId);
    out->set_received_server_ip(info.receivedServerIp);
}

void Policies::setMustBeRestart(bool mustRestart)
{
    // A false is ignored, so it cannot undo a restart that an earlier policy message asked for.
    if (mustRestart)
        mRequest.set_must_restart(true);
}

bool Policies::hasAnyPolicies() const
{
    // A part that was never set reads as its empty default and counts as 0. Connection data and
    // the restart flag alone do not make this true.
    return mRequest.advanced_policies().advanced_policies_size() + mRequest.modern_policies().modern_policies_size() +
               mRequest.server_access_policies().server_access_policies_size() >
           0;
}

void Policies::sendPoliciesToService(std::uint32_t userId, std::uint8_t zone) const
{
    mLink->sendPolicies(mRequest, userId, zone);
}
} // namespace quilox
