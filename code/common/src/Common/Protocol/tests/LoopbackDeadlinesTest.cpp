/*
 * Checks which time limit a loopback call gets from its full method path. Each path is tried in
 * two ways: through the limit LoopbackDeadlines::of returns, and through the deadline apply leaves
 * on a client context. A path without a limit must give no value and leave the context without a
 * deadline.
 */
#include "Protocol/LoopbackDeadlines.h"

#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

namespace quilox {
namespace {

TEST(LoopbackDeadlinesTest, DeadlinesByMethod) {
    using std::chrono::seconds;
    struct Case {
        const char* path;
        long long seconds;  // 0: none
    };
    const Case cases[] = {
        {"/grpc.health.v1.Health/Check", 2},
        {"/grpc.health.v1.Health/Watch", 0},
        {"/quilox.prax_c_messages.PraxC/getDriverType", 10},
        {"/quilox.prax_c_messages.PraxC/removeUserPolicies", 10},
        {"/quilox.prax_c_messages.PraxC/applyPolicies", 0},
        {"/quilox.prax_c_messages.PraxC/removeAllPolicies", 0},
        {"/quilox.prax_c_messages.PraxC/setPraxPort", 0},
        {"/quilox.client_agent_messages.ClientAgent/setHostDNS", 15},
        {"/quilox.client_agent_messages.ClientAgent/setInterfaceDNS", 15},
        {"/quilox.client_agent_messages.ClientAgent/removeHostDNS", 15},
        {"/quilox.client_agent_messages.ClientAgent/removeInterfaceDNS", 15},
        {"/quilox.client_agent_messages.ClientAgent/checkLastStatusOfApplyDNS", 0},
        {"/quilox.client_agent_messages.ClientAgent/ApplyCheckRules", 30},
        {"/quilox.client_agent_messages.ClientAgent/CheckRulesContinuously", 30},
        {"/quilox.client_agent_messages.ClientAgent/ApplyCommandRules", 0},
        {"/quilox.client_agent_messages.ClientAgent/RemoveContinuousCheck", 0},
        {"/quilox.client_messages.Client/disconnect", 0},
        {"/quilox.prax_c_messages.PraxC/GetDriverType", 0},  // paths are case-sensitive
    };
    for (const Case& c : cases) {
        const auto deadline = LoopbackDeadlines::of(c.path);
        EXPECT_EQ(deadline.has_value(), c.seconds != 0) << c.path;
        if (deadline) {
            EXPECT_EQ(*deadline, seconds(c.seconds)) << c.path;
        }

        // A new context for each path, since a deadline set for one path would still be there for
        // the next.
        grpc::ClientContext context;
        const auto before = std::chrono::system_clock::now();
        LoopbackDeadlines::apply(context, c.path);
        if (c.seconds == 0) {
            // The largest time point is what a gRPC context reports when no deadline was set.
            EXPECT_EQ(context.deadline(), std::chrono::system_clock::time_point::max()) << c.path;
        } else {
            // apply reads the clock itself, so the exact deadline is not known. Readings taken
            // before and after the call enclose it: for a limit of 10 s it lies between before +
            // 10 s and the later reading + 10 s.
            EXPECT_GE(context.deadline(), before + seconds(c.seconds)) << c.path;
            EXPECT_LE(context.deadline(), std::chrono::system_clock::now() + seconds(c.seconds)) << c.path;
        }
    }
}

}  // namespace
}  // namespace quilox
