#pragma once

#include <string>

#include <grpcpp/support/status.h>

#include "links/LinkDeadlines.h"
#include "grpc/health/v1/health.grpc.pb.h"

namespace quilox
{
// One standard health check of a loopback service under its deadline. Returns the call's
// status; serving is true only for an OK answer of SERVING.
grpc::Status checkHealth(grpc::health::v1::Health::Stub& stub, const LinkDeadlines& deadlines,
                         const std::string& service, bool& serving);
} // namespace quilox
