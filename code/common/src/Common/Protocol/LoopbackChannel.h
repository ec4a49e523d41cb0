#pragma once

#include "Grpc/LoopbackPeerSettings.h"

#include <grpcpp/channel.h>
#include <grpcpp/security/credentials.h>

#include <memory>

namespace quilox {

// Channels to the loopback services, for their stubs: 127.0.0.1 and the service's
// port, mutual TLS with the caller's send pair (prax_send towards the tunnel service,
// client_send towards the agent and the client) and the installation's CA.
class LoopbackChannel {
public:
    static std::shared_ptr<grpc::ChannelCredentials> credentialsFor(LoopbackService service);
    static std::shared_ptr<grpc::Channel> create(LoopbackService service);
    static std::shared_ptr<grpc::Channel> create(LoopbackService service,
                                                 const std::shared_ptr<grpc::ChannelCredentials>& credentials);
};

}  // namespace quilox
