#pragma once

#include "Config/Loggable.h"
#include "client/DisconnectNotifier.h"

#include <chrono>
#include <memory>

namespace grpc {
class Channel;
}

namespace quilox {

// The client's Client service on 127.0.0.1:2020, reached with the client_send pair.
class ClientNotifier : public Loggable, public DisconnectNotifier {
public:
    static constexpr std::chrono::seconds DEADLINE{10};

    // Throws std::runtime_error "Failed to read grpc channel credential: ..." when the
    // credential files cannot be read.
    ClientNotifier();
    explicit ClientNotifier(std::shared_ptr<grpc::Channel> channel);

    void disconnect(std::uint32_t zone, const std::string& clientMessage, const std::string& serverMessage) override;

private:
    std::shared_ptr<grpc::Channel> channel_;
};

}  // namespace quilox
