#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/support/status.h>

#include <memory>
#include <string>

// Calls grpc.health.v1.Health/Check for the whole server (empty request) with raw
// bytes, so these tests need no generated code. The reply's bytes land in reply.
grpc::Status checkHealth(const std::shared_ptr<grpc::Channel>& channel, std::string* reply);
