#include "PraxCGrpcService.h"

#include "CPRAX_Main.h"
#include "FilterDriver.h"
#include "XantLogger.h"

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
    XantLogger::logCommons(spdlog::level::info, text);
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

}  // namespace quilox
