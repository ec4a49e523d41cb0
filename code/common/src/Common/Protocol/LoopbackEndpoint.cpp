#include "Protocol/LoopbackEndpoint.h"

#include "client.grpc.pb.h"
#include "client_agent.grpc.pb.h"
#include "prax_c.grpc.pb.h"

namespace quilox {

std::uint16_t LoopbackEndpoint::port(LoopbackService service) {
    switch (service) {
        case LoopbackService::PraxC:
            return 1999;
        case LoopbackService::ClientAgent:
            return 2010;
        case LoopbackService::Client:
            return 2020;
    }
    return 0;
}

std::string LoopbackEndpoint::address(LoopbackService service) {
    return std::string(HOST) + ":" + std::to_string(port(service));
}

std::string LoopbackEndpoint::serviceName(LoopbackService service) {
    switch (service) {
        case LoopbackService::PraxC:
            return prax_c_messages::PraxC::service_full_name();
        case LoopbackService::ClientAgent:
            return client_agent_messages::ClientAgent::service_full_name();
        case LoopbackService::Client:
            return client_messages::Client::service_full_name();
    }
    return "";
}

}  // namespace quilox
