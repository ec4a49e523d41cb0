#include "client/ClientNotifier.h"

#include "Protocol/LoopbackChannel.h"
#include "client.grpc.pb.h"

#include <grpcpp/client_context.h>

#include <utility>

namespace quilox {

ClientNotifier::ClientNotifier() : ClientNotifier(LoopbackChannel::create(LoopbackService::Client)) {}

ClientNotifier::ClientNotifier(std::shared_ptr<grpc::Channel> channel) : channel_(std::move(channel)) {}

void ClientNotifier::disconnect(std::uint32_t zone, const std::string& clientMessage,
                                const std::string& serverMessage) {
    client_messages::DisconnectRequest request;
    request.set_zone_number(zone);
    request.set_client_message(clientMessage);
    request.set_server_message(serverMessage);
    client_messages::Empty reply;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + DEADLINE);
    const grpc::Status status = client_messages::Client::NewStub(channel_)->disconnect(&context, request, &reply);
    if (!status.ok()) {
        writeLogLine(spdlog::level::err, Loggable::format("Failed to disconnect from zone %s [%s]", zone, status.error_message()));
    }
}

}  // namespace quilox
