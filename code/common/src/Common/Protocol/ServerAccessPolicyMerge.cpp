/*
 * Joins policies and keys through two maps keyed by policy id, then builds one output policy per
 * id that may be installed. The maps hold pointers into the caller's arguments, which must stay
 * unchanged during the call. Walking the policy map gives the ascending order of both result
 * lists.
 */
#include "Protocol/ServerAccessPolicyMerge.h"

#include "Config/Loggable.h"
#include "Config/LogRouter.h"
#include "Protocol/ActionWord.h"
#include "Protocol/KeySlot.h"

#include "messages.pb.h"
#include "prax_c.pb.h"

#include <map>

namespace quilox {

ServerAccessPolicyMerge::Result ServerAccessPolicyMerge::merge(
    const std::vector<messages::ServerAccessPolicy>& policies, const messages::ServerAccessPolicyKeyMessage& keys,
    const GatewayOf& gatewayOf) {
    std::map<std::uint32_t, const messages::ServerAccessPolicy*> byId;
    for (const auto& policy : policies) {
        // Assignment, unlike insert, overwrites, so the last entry with an id wins.
        byId[policy.policy_id()] = &policy;
    }
    std::map<std::uint32_t, const messages::ServerAccessPolicyKey*> keysById;
    for (const auto& key : keys.server_access_policies_keys()) {
        keysById[key.policy_id()] = &key;
    }

    Result result;
    for (const auto& [id, policy] : byId) {
        const auto key = keysById.find(id);
        const bool hasKeys = key != keysById.end();
        // Decided before anything is built, so gatewayOf is not called for a policy that is left
        // out.
        if (!hasKeys && ActionWord::needsKeys(policy->action_type())) {
            spdlog::level::err << Loggable::format(
                "Server access policy [%s] applies the tunnel but has no keys; it is left out.", id);
            result.leftOut.push_back(id);
            continue;
        }
        prax_c_messages::ServerAccessPolicy out;
        out.set_server_ip(policy->server_ip());
        out.set_server_subnet_mask(policy->server_subnetmask());
        // Only the low 8 bits are passed on, as for ip_range_mode below.
        out.set_protocol(policy->protocol() & 0xFFu);
        // Stands in for the missing entry of a policy that needs no keys, so the four key slots
        // are filled from empty values. It is a named local because k refers to it until the end
        // of the pass.
        const messages::ServerAccessPolicyKey empty;
        const messages::ServerAccessPolicyKey& k = hasKeys ? *key->second : empty;
        out.set_input_hash_key(KeySlot(k.input_hash_key()).bytes());
        out.set_input_encryption_key(KeySlot(k.input_encryption_key()).bytes());
        out.set_output_hash_key(KeySlot(k.output_hash_key()).bytes());
        out.set_output_encryption_key(KeySlot(k.output_encryption_key()).bytes());
        out.set_first_spi(policy->start_index());
        out.set_start_port(policy->start_port());
        out.set_end_port(policy->end_port());
        out.set_action_type(policy->action_type());
        out.set_compression_status(policy->compression_status() ? 1 : 0);
        out.set_ip_range_mode(policy->ip_range_mode() & 0xFFu);
        const Gateway gateway = gatewayOf(*policy);
        out.set_gateway_access_ip(gateway.ip);
        out.set_gateway_access_port(gateway.port);
        result.policies.push_back(std::move(out));
    }
    return result;
}

}  // namespace quilox
