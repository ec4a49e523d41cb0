#pragma once

#include <functional>
#include <string>

#include "client.grpc.pb.h"

namespace quilox
{
// The client's own gRPC service, called by the agent: disconnect a zone.
class ClientGrpcService final : public client_messages::Client::Service
{
public:
    using Disconnect = std::function<void(std::uint8_t zone, const std::string& clientMessage,
                                          const std::string& serverMessage)>;
    explicit ClientGrpcService(Disconnect disconnect) : mDisconnect(std::move(disconnect)) {}

    grpc::Status disconnect(grpc::ServerContext* context, const client_messages::DisconnectRequest* request,
                            client_messages::Empty* response) override;

private:
    Disconnect mDisconnect;
};
} // namespace quilox
