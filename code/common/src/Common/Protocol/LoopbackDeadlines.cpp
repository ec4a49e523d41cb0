#include "Protocol/LoopbackDeadlines.h"

#include <grpcpp/client_context.h>

#include <array>
#include <utility>

namespace quilox {
namespace {

using std::chrono::seconds;

const std::array<std::pair<const char*, seconds>, 9> DEADLINES = {{
    {"/grpc.health.v1.Health/Check", seconds(2)},
    {"/quilox.prax_c_messages.PraxC/getDriverType", seconds(10)},
    {"/quilox.prax_c_messages.PraxC/removeUserPolicies", seconds(10)},
    {"/quilox.client_agent_messages.ClientAgent/setHostDNS", seconds(15)},
    {"/quilox.client_agent_messages.ClientAgent/setInterfaceDNS", seconds(15)},
    {"/quilox.client_agent_messages.ClientAgent/removeHostDNS", seconds(15)},
    {"/quilox.client_agent_messages.ClientAgent/removeInterfaceDNS", seconds(15)},
    {"/quilox.client_agent_messages.ClientAgent/ApplyCheckRules", seconds(30)},
    {"/quilox.client_agent_messages.ClientAgent/CheckRulesContinuously", seconds(30)},
}};

}  // namespace

std::optional<std::chrono::milliseconds> LoopbackDeadlines::of(const std::string& methodPath) {
    for (const auto& [path, deadline] : DEADLINES) {
        if (methodPath == path) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(deadline);
        }
    }
    return std::nullopt;
}

void LoopbackDeadlines::apply(grpc::ClientContext& context, const std::string& methodPath) {
    if (const auto deadline = of(methodPath)) {
        context.set_deadline(std::chrono::system_clock::now() + *deadline);
    }
}

}  // namespace quilox
