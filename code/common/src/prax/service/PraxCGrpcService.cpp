#include "service/PraxCGrpcService.h"

#include "System/IpUtils.h"
#include "policies/PolicyLists.h"
#include "service/ScopeLock.h"
#include "service/ServiceControl.h"
#include "service/capture/FilterDriver.h"
#include "service/settings/XANTSetting.h"
#include "service/settings/XantLogger.h"

#include <arpa/inet.h>

#include <spdlog/fmt/fmt.h>

#include <exception>

namespace quilox {

uint32_t PraxCGrpcService::driverTypeOf(const std::string& driverName) {
    if (driverName == "WinFilter") {
        return 0;
    }
    if (driverName == "WinDrv") {
        return 1;
    }
    if (driverName == "NFQUEUE") {
        return 3;
    }
    return 255;
}

void PraxCGrpcService::dlog(const std::string& text) {
    if (!text.empty()) {
        XantLogger::logCommons(spdlog::level::info, text);
    }
}

void PraxCGrpcService::setHealthCheckService(grpc::HealthCheckServiceInterface* health) {
    health_ = health;
    if (health_ != nullptr) {
        health_->SetServingStatus("quilox.prax_c_messages.PraxC", true);
    }
}

grpc::Status PraxCGrpcService::getDriverType(grpc::ServerContext*, const google::protobuf::Empty*,
                                             prax_c_messages::DriverTypeResponse* response) {
    dlog("Receive get driver type message.");
    FilterDriver* driver = service_.driver();
    if (driver == nullptr || !service_.driverLoaded()) {
        return grpc::Status(grpc::StatusCode::INTERNAL, "Packet filter driver is not loaded");
    }
    response->set_type(driverTypeOf(driver->GetName()));
    return grpc::Status::OK;
}

grpc::Status PraxCGrpcService::setPraxPort(grpc::ServerContext*, const prax_c_messages::PraxPortRequest* request,
                                           google::protobuf::Empty*) {
    dlog("Receive set port message.");
    const auto port = static_cast<uint16_t>(request->port() & 0xFFFFu);
    const uint16_t running = ntohs(service_.settings().PraxPort);
    if (port != running) {
        dlog(fmt::format("Restart: Set-Tunnel-Port from {} to {}", running, port));
        service_.setTunnelPortOverGrpc(htons(port));
        clientPolicy_.internalRestartService(true);
    }
    clientPolicy_.addPredefinedOnce();
    return grpc::Status::OK;
}

grpc::Status PraxCGrpcService::removeUserPolicies(grpc::ServerContext*,
                                                  const prax_c_messages::RemoveUserPoliciesRequest* request,
                                                  google::protobuf::Empty*) {
    dlog("Receive remove user policies message.");
    try {
        // The user's addresses are released by its entries.
        service_.DeletePoliciesForPeerIDWithLockGuard(request->user_id(), 0, 0, true);
    } catch (const std::exception& failure) {
        return grpc::Status(grpc::StatusCode::INTERNAL, failure.what());
    }
    return grpc::Status::OK;
}

grpc::Status PraxCGrpcService::removeAllPolicies(grpc::ServerContext*, const google::protobuf::Empty*,
                                                 google::protobuf::Empty*) {
    dlog("Receive remove all policies message.");
    clientPolicy_.internalRestartService(true);
    return grpc::Status::OK;
}

grpc::Status PraxCGrpcService::changeGatewayActivityStatus(grpc::ServerContext*,
                                                           const prax_c_messages::GatewayActivityRequest* request,
                                                           google::protobuf::Empty*) {
    dlog("Receive change gateway activity status message.");
    dlog(fmt::format("Change status of gateway with address:{}:{} to {}",
                     IpUtils::toString(request->access_ip(), ByteOrder::Host), request->port(),
                     request->is_active() ? "activated" : "disabled"));
    const std::unique_ptr<ScopeLock> held = service_.lock();
    service_.policies().resetSequenceNumberOfGatewayPolicies(htonl(request->access_ip()),
                                                             static_cast<uint16_t>(request->port()));
    return grpc::Status::OK;
}

grpc::Status PraxCGrpcService::addGatewaysPredefinedPolicies(
    grpc::ServerContext*, const prax_c_messages::GatewaysPredefinedPoliciesRequest* request, google::protobuf::Empty*) {
    dlog("Receive add gateways predefined policies message.");
    std::vector<uint16_t> ports;
    for (const uint32_t port : request->port()) {
        ports.push_back(static_cast<uint16_t>(port));
    }
    const std::unique_ptr<ScopeLock> held = service_.lock();
    service_.policies().addPredefinedGatewaysPortsPolicies(ports);
    return grpc::Status::OK;
}

grpc::Status PraxCGrpcService::applyPolicies(grpc::ServerContext*, const prax_c_messages::PoliciesRequest* request,
                                             google::protobuf::Empty*) {
    dlog("Receive apply policies message.");
    std::lock_guard<std::mutex> serial(applyMutex_);
    try {
        // Without a required restart, a stored set of an earlier login is deleted and forces
        // one, so its entries never stay beside this request's.
        if (request->must_restart() || clientPolicy_.removeSystemPolicies()) {
            dlog("Restart: Apply Advanced-Modern Policies");
            clientPolicy_.internalRestartService(true);
            clientPolicy_.addPredefinedOnce();
        }
        clientPolicy_.readClientConnectionInfo(request->client_connection_info());
        clientPolicy_.readModernPolicies(request->modern_policies());
        clientPolicy_.readAdvancedPolicies(request->advanced_policies());
        clientPolicy_.readSimplePolicies(request->server_access_policies());
    } catch (const std::exception& failure) {
        return grpc::Status(grpc::StatusCode::INTERNAL, failure.what());
    }
    return grpc::Status::OK;
}

}  // namespace quilox
