#pragma once

#include <chrono>
#include <map>
#include <string>

namespace grpc
{
class ClientContext;
}

namespace quilox
{
// The deadline of every loopback call the client makes, by full method path. The calls that
// can hang keep their protocol deadlines (2 s health checks, 10 s driver query and user-policy
// removal, 15 s host records, 30 s rule checks); the others, unbounded before, get:
//   setPraxPort, changeGatewayActivityStatus, addGatewaysPredefinedPolicies  10 s
//   removeAllPolicies (restarts the service's loop)                          30 s
//   applyPolicies (may restart the service with many policies)               60 s
//   ApplyCommandRules                                                         30 s
//   RemoveContinuousCheck, setPID                                             15 s
// A method missing from the table gets 30 s: no call waits without end.
class LinkDeadlines
{
public:
    static LinkDeadlines defaults();
    // Every call the same deadline (tests).
    static LinkDeadlines uniform(std::chrono::milliseconds deadline);

    std::chrono::milliseconds of(const std::string& methodPath) const;
    void apply(grpc::ClientContext& context, const std::string& methodPath) const;

private:
    std::map<std::string, std::chrono::milliseconds> mTable;
    std::chrono::milliseconds mOther{30000};
};
} // namespace quilox
