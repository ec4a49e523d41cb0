/*
 * Asks a service's standard gRPC health endpoint once and reports two things apart: whether the
 * call worked and whether the service says it is serving.
 */
#include "links/HealthCheckCall.h"

#include <grpcpp/client_context.h>

namespace quilox
{
grpc::Status checkHealth(grpc::health::v1::Health::Stub& stub, const LinkDeadlines& deadlines,
                         const std::string& service, bool& serving)
{
    grpc::ClientContext context;
    deadlines.apply(context, "/grpc.health.v1.Health/Check");
    grpc::health::v1::HealthCheckRequest request;
    request.set_service(service);
    grpc::health::v1::HealthCheckResponse response;
    const grpc::Status status = stub.Check(&context, request, &response);
    // Written on every path. An OK call that answers NOT_SERVING returns an OK status with serving
    // false.
    serving = status.ok() && response.status() == grpc::health::v1::HealthCheckResponse::SERVING;
    return status;
}
} // namespace quilox
