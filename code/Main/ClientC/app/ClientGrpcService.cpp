#include "app/ClientGrpcService.h"

namespace quilox
{
grpc::Status ClientGrpcService::disconnect(grpc::ServerContext*, const client_messages::DisconnectRequest* request,
                                           client_messages::Empty*)
{
    mDisconnect(static_cast<std::uint8_t>(request->zone_number()), request->client_message(),
                request->server_message());
    return grpc::Status::OK;
}
} // namespace quilox
