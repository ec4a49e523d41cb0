/*
 * Parses the message, reports its policy count and stores it whole in the request. An empty
 * message still replaces the kept policies but leaves the restart flag alone.
 */
#include "policies/AdvancedPolicyHandler.h"

#include "framing/PayloadParse.h"

namespace quilox
{
void AdvancedPolicyHandler::append(const Message& message, Policies& policies, bool mustRestart,
                                   std::uint32_t& count) const
{
    const auto proto = parsePayload<messages::AdvancedPoliciesMessage>(message);
    count = static_cast<std::uint32_t>(proto.advanced_policies_size());
    policies.setAdvancedPolicies(proto);
    if (count != 0)
        policies.setMustBeRestart(mustRestart);
}
} // namespace quilox
