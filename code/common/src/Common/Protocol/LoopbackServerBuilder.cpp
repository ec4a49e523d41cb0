/*
 * Collects the settings of one loopback gRPC server and turns them into a running server. The
 * setters return the builder for chaining, and no port is opened and nothing is checked until
 * build(). start() is the shortcut that makes the credentials, adds one service and, for PraxC,
 * sets a receive limit before it calls build().
 */
#include "Protocol/LoopbackServerBuilder.h"

#include "Grpc/LoopbackServerCredentials.h"
#include "Protocol/LoopbackEndpoint.h"
#include "Protocol/PraxReceiveLimit.h"

#include <grpcpp/health_check_service_interface.h>
#include <grpc/grpc.h>
#include <grpcpp/server_builder.h>

#include <stdexcept>
#include <utility>

namespace quilox {

LoopbackServerBuilder::LoopbackServerBuilder(LoopbackService service) : service_(service) {}

LoopbackServerBuilder& LoopbackServerBuilder::credentials(std::shared_ptr<grpc::ServerCredentials> credentials) {
    credentials_ = std::move(credentials);
    return *this;
}

LoopbackServerBuilder& LoopbackServerBuilder::maxReceiveMessageSize(int bytes) {
    maxReceiveMessageSize_ = bytes;
    return *this;
}

LoopbackServerBuilder& LoopbackServerBuilder::addService(grpc::Service* service) {
    services_.push_back(service);
    return *this;
}

std::unique_ptr<grpc::Server> LoopbackServerBuilder::build() {
    const std::string address = LoopbackEndpoint::address(service_);
    if (!credentials_) {
        throw std::runtime_error("Failed to start gRPC server on " + address + ": no credentials.");
    }
    // A process-wide gRPC switch that must be on before BuildAndStart; without it
    // GetHealthCheckService() returns null and the status call below would crash.
    grpc::EnableDefaultHealthCheckService(true);
    grpc::ServerBuilder builder;
    // Filled in by BuildAndStart, not by AddListeningPort. It stays 0 when the port could not be
    // bound, so it is tested after the start.
    int boundPort = 0;
    builder.AddListeningPort(address, credentials_, &boundPort);
    // A port already taken fails the start instead of being shared with its holder.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // 0 means not set and leaves gRPC's own limit in place.
    if (maxReceiveMessageSize_ > 0) {
        builder.SetMaxReceiveMessageSize(maxReceiveMessageSize_);
    }
    for (grpc::Service* service : services_) {
        builder.RegisterService(service);
    }
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || boundPort == 0) {
        throw std::runtime_error("Failed to start gRPC server on " + address + ".");
    }
    server->GetHealthCheckService()->SetServingStatus(LoopbackEndpoint::serviceName(service_), true);
    return server;
}

std::unique_ptr<grpc::Server> LoopbackServerBuilder::start(LoopbackService service, grpc::Service* implementation,
                                                           const ConfigFile& config) {
    LoopbackServerBuilder builder(service);
    builder.credentials(LoopbackServerCredentials::create(service, config)).addService(implementation);
    if (service == LoopbackService::PraxC) {
        builder.maxReceiveMessageSize(PraxReceiveLimit::fromConfig(config));
    }
    return builder.build();
}

}  // namespace quilox
