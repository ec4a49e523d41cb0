/*
 * Maps full gRPC method paths to the time a call may take and sets that time on a call's context.
 * defaults() fills the table from its own list and from the protocol's loopback deadlines; a path
 * that is not in the table falls back to mOther.
 */
#include "links/LinkDeadlines.h"

#include <grpcpp/client_context.h>

#include "Protocol/LoopbackDeadlines.h"

namespace quilox
{
namespace
{
using std::chrono::milliseconds;

// The prefixes must match the paths callers pass to apply() character for character, since the
// lookup is exact.
const char* const kPraxC = "/quilox.prax_c_messages.PraxC/";
const char* const kAgent = "/quilox.client_agent_messages.ClientAgent/";
} // namespace

LinkDeadlines LinkDeadlines::defaults()
{
    LinkDeadlines deadlines;
    const std::pair<std::string, milliseconds> bounded[] = {
        {std::string(kPraxC) + "setPraxPort", milliseconds(10000)},
        {std::string(kPraxC) + "changeGatewayActivityStatus", milliseconds(10000)},
        {std::string(kPraxC) + "addGatewaysPredefinedPolicies", milliseconds(10000)},
        {std::string(kPraxC) + "removeAllPolicies", milliseconds(30000)},
        {std::string(kPraxC) + "applyPolicies", milliseconds(60000)},
        {std::string(kAgent) + "ApplyCommandRules", milliseconds(30000)},
        {std::string(kAgent) + "RemoveContinuousCheck", milliseconds(15000)},
        {std::string(kAgent) + "setPID", milliseconds(15000)},
    };
    for (const auto& [path, deadline] : bounded)
        deadlines.mTable[path] = deadline;
    const char* const specified[] = {
        "/grpc.health.v1.Health/Check",
        "/quilox.prax_c_messages.PraxC/getDriverType",
        "/quilox.prax_c_messages.PraxC/removeUserPolicies",
        "/quilox.client_agent_messages.ClientAgent/setHostDNS",
        "/quilox.client_agent_messages.ClientAgent/removeHostDNS",
        "/quilox.client_agent_messages.ClientAgent/removeInterfaceDNS",
        "/quilox.client_agent_messages.ClientAgent/ApplyCheckRules",
        "/quilox.client_agent_messages.ClientAgent/CheckRulesContinuously",
    };
    // A path for which the protocol gives no deadline is left out, so of() answers mOther, 30000
    // ms, for it.
    for (const char* path : specified)
        if (const auto deadline = LoopbackDeadlines::of(path))
            deadlines.mTable[path] = *deadline;
    return deadlines;
}

LinkDeadlines LinkDeadlines::uniform(milliseconds deadline)
{
    // The table stays empty, so every lookup ends at mOther.
    LinkDeadlines deadlines;
    deadlines.mOther = deadline;
    return deadlines;
}

milliseconds LinkDeadlines::of(const std::string& methodPath) const
{
    const auto found = mTable.find(methodPath);
    return found == mTable.end() ? mOther : found->second;
}

void LinkDeadlines::apply(grpc::ClientContext& context, const std::string& methodPath) const
{
    // The deadline is a point in time, not a duration: it runs from this line on, so apply()
    // belongs right before the call.
    context.set_deadline(std::chrono::system_clock::now() + of(methodPath));
}
} // namespace quilox
