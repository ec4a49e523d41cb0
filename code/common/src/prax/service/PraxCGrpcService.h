// The PraxC service through which the client talks to the tunnel service.
#pragma once

#include "service/CClientPolicy.h"

#include "prax_c.grpc.pb.h"

#include <grpcpp/health_check_service_interface.h>

#include <mutex>

class ServiceControl;

namespace quilox {

class PraxCGrpcService : public prax_c_messages::PraxC::Service {
public:
    explicit PraxCGrpcService(ServiceControl& service) : service_(service), clientPolicy_(service) {}

    // 3 for "NFQUEUE" (0 "WinFilter", 1 "WinDrv", 255 any other name). A driver that could not
    // be loaded answers INTERNAL, so the client reports it instead of logging in.
    grpc::Status getDriverType(grpc::ServerContext* context, const google::protobuf::Empty* request,
                               prax_c_messages::DriverTypeResponse* response) override;
    grpc::Status setPraxPort(grpc::ServerContext* context, const prax_c_messages::PraxPortRequest* request,
                             google::protobuf::Empty* response) override;
    grpc::Status removeUserPolicies(grpc::ServerContext* context,
                                    const prax_c_messages::RemoveUserPoliciesRequest* request,
                                    google::protobuf::Empty* response) override;
    grpc::Status removeAllPolicies(grpc::ServerContext* context, const google::protobuf::Empty* request,
                                   google::protobuf::Empty* response) override;
    grpc::Status changeGatewayActivityStatus(grpc::ServerContext* context,
                                             const prax_c_messages::GatewayActivityRequest* request,
                                             google::protobuf::Empty* response) override;
    grpc::Status addGatewaysPredefinedPolicies(grpc::ServerContext* context,
                                               const prax_c_messages::GatewaysPredefinedPoliciesRequest* request,
                                               google::protobuf::Empty* response) override;
    // Calls are taken one at a time: each builds on the client policy state of the last.
    grpc::Status applyPolicies(grpc::ServerContext* context, const prax_c_messages::PoliciesRequest* request,
                               google::protobuf::Empty* response) override;

    void setHealthCheckService(grpc::HealthCheckServiceInterface* health);

    static uint32_t driverTypeOf(const std::string& driverName);
    static void dlog(const std::string& text);
    CClientPolicy& clientPolicy() { return clientPolicy_; }

protected:
    ServiceControl& service_;

private:
    CClientPolicy clientPolicy_;
    std::mutex applyMutex_;
    grpc::HealthCheckServiceInterface* health_ = nullptr;
};

}  // namespace quilox
