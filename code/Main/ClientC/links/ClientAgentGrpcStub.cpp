/*
 * Wraps the agent's RPCs so that each call gets a fresh context, a deadline looked up by its
 * method path, and its own way to report failure. DNS calls and the continuous check return false
 * after a warning, command rules only warn, and the remaining agent calls throw. The health query
 * goes through a second stub on the same channel and reduces the result to one flag.
 */
#include "links/ClientAgentGrpcStub.h"

#include <stdexcept>

#include <grpcpp/client_context.h>

#include "Config/LogRouter.h"
#include "links/HealthCheckCall.h"
#include "Config/Loggable.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
// Builds the full gRPC method path, for example /quilox.client_agent_messages.ClientAgent/setPID.
// The name has to match the proto's spelling and case, which differ between methods (setPID,
// ApplyCheckRules).
std::string path(const char* method)
{
    return std::string("/quilox.client_agent_messages.ClientAgent/") + method;
}

std::uint32_t codeOf(const grpc::Status& status)
{
    return static_cast<std::uint32_t>(status.error_code());
}

std::uint8_t zoneOf(std::uint32_t zone)
{
    // The requests carry the zone as 32 bits but the log takes 8. A plain cast would turn 300 into
    // 44, a different zone; this gives 255 instead.
    return zone > 0xFF ? 0xFF : static_cast<std::uint8_t>(zone);
}
} // namespace

// Both stubs are created from the one channel, so agent calls and health checks share its
// connection.
ClientAgentGrpcStub::ClientAgentGrpcStub(const std::shared_ptr<grpc::Channel>& channel, LinkDeadlines deadlines)
    : mDeadlines(std::move(deadlines)), mStub(client_agent_messages::ClientAgent::NewStub(channel)),
      mHealth(grpc::health::v1::Health::NewStub(channel))
{
}

// Shared ending of the three DNS calls. The RPC runs while the arguments are evaluated, so the
// status here is final; what completes the message, as in "Failed to set host DNS record(s).".
bool ClientAgentGrpcStub::dnsCall(const char* what, std::uint32_t userId, std::uint32_t zone,
                                  const grpc::Status& status) const
{
    if (status.ok())
        return true;
    spdlog::level::warn << Loggable::message(Loggable::format("Failed to %s DNS record(s).", what), userId,
                                             codeOf(status), zoneOf(zone));
    return false;
}

bool ClientAgentGrpcStub::setHostDns(const client_agent_messages::setDnsRequest& request, std::uint32_t userId) const
{
    grpc::ClientContext context;
    // The deadline has to be in the context before the call starts. A gRPC context serves one call
    // only, so each method makes its own.
    mDeadlines.apply(context, path("setHostDNS"));
    google::protobuf::Empty response;
    // The zone for the log comes from the request itself, so the caller passes only the user id.
    return dnsCall("set host", userId, request.zone_number(), mStub->setHostDNS(&context, request, &response));
}

bool ClientAgentGrpcStub::removeHostDns(std::uint32_t zone, std::uint32_t userId) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("removeHostDNS"));
    client_agent_messages::removeDnsRequest request;
    request.set_zone_number(zone);
    google::protobuf::Empty response;
    return dnsCall("remove host", userId, zone, mStub->removeHostDNS(&context, request, &response));
}

bool ClientAgentGrpcStub::removeInterfaceDns(std::uint32_t zone, std::uint32_t interfaceIp,
                                             std::uint32_t userId) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("removeInterfaceDNS"));
    client_agent_messages::removeDnsRequest request;
    request.set_zone_number(zone);
    // Compared with removeHostDns, the same request type also carries the interface address.
    request.set_interface_ip(interfaceIp);
    google::protobuf::Empty response;
    return dnsCall("remove interface", userId, zone, mStub->removeInterfaceDNS(&context, request, &response));
}

client_agent_messages::ResultSetOfCheckRules ClientAgentGrpcStub::applyCheckRules(
    const client_agent_messages::HealthCheckRulesRequest& request, std::uint32_t userId, std::uint8_t zone) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("ApplyCheckRules"));
    client_agent_messages::ResultSetOfCheckRules results;
    const grpc::Status status = mStub->ApplyCheckRules(&context, request, &results);
    if (!status.ok())
    {
        spdlog::level::err << Loggable::message("Failed to apply check rules.", userId, codeOf(status), zone);
        // An empty result set could be taken for a check that found nothing, so a failed call
        // throws after logging the status code.
        throw AgentNoResponseException();
    }
    return results;
}

void ClientAgentGrpcStub::applyCommandRules(const client_agent_messages::HealthCheckRulesRequest& request,
                                            std::uint32_t userId, std::uint8_t zone) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("ApplyCommandRules"));
    google::protobuf::Empty response;
    // The caller gets no sign of a failure here; the warning is the only trace.
    const grpc::Status status = mStub->ApplyCommandRules(&context, request, &response);
    if (!status.ok())
        spdlog::level::warn << Loggable::message("Failed to apply command rules.", userId, codeOf(status), zone);
}

bool ClientAgentGrpcStub::checkRulesContinuously(const client_agent_messages::HealthCheckRulesRequest& request,
                                                 std::uint32_t userId, std::uint8_t zone) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("CheckRulesContinuously"));
    google::protobuf::Empty response;
    const grpc::Status status = mStub->CheckRulesContinuously(&context, request, &response);
    if (status.ok())
        return true;
    // Logged here as well as returned, so the caller needs no message of its own for the RPC
    // error.
    spdlog::level::warn << Loggable::message("Failed to check rules continuously.", userId, codeOf(status), zone);
    return false;
}

void ClientAgentGrpcStub::removeContinuousCheck(std::uint8_t zone) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("RemoveContinuousCheck"));
    client_agent_messages::RemoveContinuousCheckRequest request;
    request.set_zone_number(zone);
    google::protobuf::Empty response;
    const grpc::Status status = mStub->RemoveContinuousCheck(&context, request, &response);
    // Nothing is logged on this path; the exception carries the server's text, and the caller has
    // to catch it.
    if (!status.ok())
        throw std::runtime_error("Cannot stop continuous health check: " + status.error_message());
}

void ClientAgentGrpcStub::setPID(std::uint32_t pid) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("setPID"));
    client_agent_messages::PidRequest request;
    request.set_pid(pid);
    google::protobuf::Empty response;
    const grpc::Status status = mStub->setPID(&context, request, &response);
    // The bare gRPC message is thrown without naming the call, so a caller that logs it should add
    // that.
    if (!status.ok())
        throw std::runtime_error(status.error_message());
}

bool ClientAgentGrpcStub::verifyAgentHealthStatus(const std::string& service) const
{
    // Starts as false, so the agent does not count as serving unless the check says so.
    bool serving = false;
    // Only a failed call is logged. An agent that answers but is not serving also yields false,
    // without a line here, and the watchdog treats both cases alike by logging its zones out.
    if (!checkHealth(*mHealth, mDeadlines, service, serving).ok())
        spdlog::level::err << std::string("Failed to verify client agent health status.");
    return serving;
}
} // namespace quilox
