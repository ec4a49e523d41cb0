// The PraxC service through which the client talks to the tunnel service.
#pragma once

#include "prax_c.grpc.pb.h"

class CPRAX_Main;

namespace quilox {

// Each RPC not served here answers UNIMPLEMENTED through the generated base.
class PraxCGrpcService : public prax_c_messages::PraxC::Service {
public:
    explicit PraxCGrpcService(CPRAX_Main& service) : service_(service) {}

    // 3 for "NFQUEUE" (0 "WinFilter", 1 "WinDrv", 255 any other name). A driver that could not
    // be loaded answers INTERNAL, so the client reports it instead of logging in.
    grpc::Status getDriverType(grpc::ServerContext* context, const google::protobuf::Empty* request,
                               prax_c_messages::DriverTypeResponse* response) override;

    static uint32_t driverTypeOf(const std::string& driverName);
    static void dlog(const std::string& text);

protected:
    CPRAX_Main& service_;
};

}  // namespace quilox
