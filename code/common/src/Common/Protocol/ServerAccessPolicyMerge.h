#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quilox {
namespace messages {
class ServerAccessPolicy;
class ServerAccessPolicyKeyMessage;
}  // namespace messages
namespace prax_c_messages {
class ServerAccessPolicy;
}

// Joins the server access policies (type 15) with their keys (type 16) into the tunnel
// service's policies, in ascending policy id; a later policy or key entry with the same
// id replaces an earlier one, a key entry without a policy is ignored. A policy that
// applies the tunnel but received no key entry is not installed with zero keys: it is
// logged and left out. Forward and reject policies need no keys.
class ServerAccessPolicyMerge {
public:
    struct Gateway {
        std::uint32_t ip = 0;    // network-order address
        std::uint32_t port = 0;  // tunnel port
    };
    using GatewayOf = std::function<Gateway(const messages::ServerAccessPolicy&)>;

    struct Result {
        std::vector<prax_c_messages::ServerAccessPolicy> policies;
        std::vector<std::uint32_t> leftOut;  // ids of the apply policies without keys
    };

    static Result merge(const std::vector<messages::ServerAccessPolicy>& policies,
                        const messages::ServerAccessPolicyKeyMessage& keys, const GatewayOf& gatewayOf);
};

}  // namespace quilox
