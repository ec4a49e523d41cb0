#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace grpc {
class ClientContext;
}

namespace quilox {

// The deadlines of the client's loopback calls that can hang, by full method path:
// 2 s for health checks, 10 s for the tunnel service's driver query and user-policy
// removal, 15 s for the agent's host-record calls, 30 s for rule checks. Other calls
// have none.
class LoopbackDeadlines {
public:
    static std::optional<std::chrono::milliseconds> of(const std::string& methodPath);
    // Sets the method's deadline from now on the context; leaves it unset for a method
    // without one.
    static void apply(grpc::ClientContext& context, const std::string& methodPath);
};

}  // namespace quilox
