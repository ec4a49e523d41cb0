/*
 * Makes the blocking gRPC calls to the tunnel service and turns their status codes into the
 * client's exceptions. Each call builds its own context, takes its deadline from the table by
 * method path, sends, and then returns, throws or logs. The split between no response and bad
 * response matters to the caller, because ClientPraxConnection::negotiate() tries again only after
 * the first.
 */
#include "links/PraxCGrpcStub.h"

#include <grpcpp/client_context.h>

#include "Config/LogRouter.h"
#include "links/HealthCheckCall.h"
#include "Config/Loggable.h"
#include "Protocol/PolicyAddress.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
// Builds the key for the deadline table. A misspelt method name would still compile and would
// quietly get the table's fallback deadline.
std::string path(const char* method)
{
    return std::string("/quilox.prax_c_messages.PraxC/") + method;
}

// Both codes mean that no usable answer came: the deadline passed, or the service could not be
// reached.
bool noResponse(grpc::StatusCode code)
{
    return code == grpc::StatusCode::DEADLINE_EXCEEDED || code == grpc::StatusCode::UNAVAILABLE;
}
} // namespace

// Both stubs share one channel, so the health check goes to the same endpoint as the calls it
// watches over.
PraxCGrpcStub::PraxCGrpcStub(const std::shared_ptr<grpc::Channel>& channel, LinkDeadlines deadlines)
    : mDeadlines(std::move(deadlines)), mStub(prax_c_messages::PraxC::NewStub(channel)),
      mHealth(grpc::health::v1::Health::NewStub(channel))
{
}

prax_c_messages::DriverTypeResponse PraxCGrpcStub::getDriverType() const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("getDriverType"));
    prax_c_messages::DriverTypeResponse response;
    const grpc::Status status = mStub->getDriverType(&context, google::protobuf::Empty(), &response);
    if (status.ok())
        return response;
    if (noResponse(status.error_code()))
        throw PraxNoResponseException();
    // For this call INTERNAL stands for a driver that is not loaded, which negotiate() passes on
    // without a retry. In removeUserPolicies() the same code means a bad response.
    if (status.error_code() == grpc::StatusCode::INTERNAL)
        throw DriverNotLoadedException();
    throw PraxBadResponseException();
}

void PraxCGrpcStub::setPort(std::uint16_t port) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("setPraxPort"));
    prax_c_messages::PraxPortRequest request;
    request.set_port(port);
    google::protobuf::Empty response;
    if (!mStub->setPraxPort(&context, request, &response).ok())
        throw PraxBadResponseException();
    spdlog::level::debug << Loggable::format("Service port %s configured.", std::to_string(port));
}

// The request goes out as it was built; userId and zone serve the log line only.
void PraxCGrpcStub::applyPolicies(const prax_c_messages::PoliciesRequest& request, std::uint32_t userId,
                                  std::uint8_t zone) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("applyPolicies"));
    google::protobuf::Empty response;
    const grpc::Status status = mStub->applyPolicies(&context, request, &response);
    if (status.ok())
    {
        spdlog::level::info << Loggable::message("Policies applied.", userId, 0, zone);
        return;
    }
    if (noResponse(status.error_code()))
        throw PraxNoResponseException();
    throw PraxBadResponseException();
}

void PraxCGrpcStub::removeUserPolicies(std::uint32_t userId, std::uint8_t zone) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("removeUserPolicies"));
    prax_c_messages::RemoveUserPoliciesRequest request;
    // The service is told the user id alone; the zone appears only in the log.
    request.set_user_id(userId);
    google::protobuf::Empty response;
    const grpc::Status status = mStub->removeUserPolicies(&context, request, &response);
    if (status.ok())
    {
        spdlog::level::info << Loggable::message("User policies removed.", userId, 0, zone);
        return;
    }
    if (noResponse(status.error_code()))
        throw PraxNoResponseException();
    if (status.error_code() == grpc::StatusCode::INTERNAL)
        throw PraxBadResponseException();
}

void PraxCGrpcStub::removeAllPolicies() const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("removeAllPolicies"));
    google::protobuf::Empty response;
    const grpc::Status status = mStub->removeAllPolicies(&context, google::protobuf::Empty(), &response);
    // The failure ends here, so a caller cannot tell from the return whether the policies are
    // gone.
    if (!status.ok())
        spdlog::level::err << ("Failed to remove all policies: " + status.error_message());
}

void PraxCGrpcStub::changeGatewayActivityStatus(std::uint32_t ip, std::uint16_t port, bool active) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("changeGatewayActivityStatus"));
    prax_c_messages::GatewayActivityRequest request;
    request.set_is_active(active);
    request.set_access_ip(ip);
    request.set_port(port);
    google::protobuf::Empty response;
    const grpc::Status status = mStub->changeGatewayActivityStatus(&context, request, &response);
    // The address is in numeric form, so it is turned back to text as host order; read as network
    // order, the octets would be logged reversed on a little-endian machine.
    if (!status.ok())
        spdlog::level::err << Loggable::format("Failed to change gateway with address:%s:%s activity status: [%s]",
                                               PolicyAddress::toText(ip, ByteOrder::Host), std::to_string(port),
                                               status.error_message());
}

void PraxCGrpcStub::addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) const
{
    grpc::ClientContext context;
    mDeadlines.apply(context, path("addGatewaysPredefinedPolicies"));
    prax_c_messages::GatewaysPredefinedPoliciesRequest request;
    std::string list;
    for (const std::uint32_t port : ports)
    {
        request.add_port(port);
        // The comma goes before every port but the first. The set gives its ports ascending and
        // without duplicates, so 8080 and 443 are logged as "443,8080"; an empty set is still sent
        // and logs "[]".
        list += (list.empty() ? "" : ",") + std::to_string(port);
    }
    google::protobuf::Empty response;
    const grpc::Status status = mStub->addGatewaysPredefinedPolicies(&context, request, &response);
    if (status.ok())
    {
        spdlog::level::debug << Loggable::format("Gateways ports policies [%s] applied successfully.", list);
        return;
    }
    if (noResponse(status.error_code()))
        throw PraxNoResponseException();
    throw PraxBadResponseException();
}

// The watchdog's question. A service that answers but is not serving gives false without a log
// line, since only a failed call is logged here.
bool PraxCGrpcStub::verifyPraxHealthStatus(const std::string& service) const
{
    bool serving = false;
    const grpc::Status status = checkHealth(*mHealth, mDeadlines, service, serving);
    if (!status.ok())
        spdlog::level::err << Loggable::format("Failed to verify Prax-c health status.[%s][%s]",
                                               std::to_string(static_cast<int>(status.error_code())),
                                               status.error_message());
    return serving;
}
} // namespace quilox
