#pragma once

#include "Grpc/LoopbackPeerSettings.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>

#include <memory>
#include <vector>

namespace grpc {
class Service;
}

namespace quilox {

class ConfigFile;

// Builds the server of one loopback service: 127.0.0.1 and the service's fixed port
// only, mutual TLS, and the standard health service reporting SERVING for the
// service's full name (and NOT_FOUND for any other name but the empty one, which
// stands for the whole server). gRPC 1.51's health service answers Check and Watch;
// List is not served.
class LoopbackServerBuilder {
public:
    explicit LoopbackServerBuilder(LoopbackService service);

    LoopbackServerBuilder& credentials(std::shared_ptr<grpc::ServerCredentials> credentials);
    // Largest request accepted, in bytes; gRPC's 4 MiB when not set.
    LoopbackServerBuilder& maxReceiveMessageSize(int bytes);
    // The service stays owned by the caller and must outlive the server.
    LoopbackServerBuilder& addService(grpc::Service* service);

    // Throws std::runtime_error("Failed to start gRPC server on 127.0.0.1:<port>.")
    // when nothing listens afterwards (port taken, bad credentials).
    std::unique_ptr<grpc::Server> build();

    // The server as the program runs it: the service's credentials from the fixed
    // files with the caller names its setting allows, and for PraxC the receive limit
    // setting.
    static std::unique_ptr<grpc::Server> start(LoopbackService service, grpc::Service* implementation,
                                               const ConfigFile& config);

private:
    LoopbackService service_;
    std::shared_ptr<grpc::ServerCredentials> credentials_;
    int maxReceiveMessageSize_ = 0;
    std::vector<grpc::Service*> services_;
};

}  // namespace quilox
