#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <grpcpp/channel.h>

#include "links/LinkDeadlines.h"
#include "grpc/health/v1/health.grpc.pb.h"
#include "prax_c.grpc.pb.h"

namespace quilox
{
// The client's calls to the tunnel service's PraxC service and its health service, each under
// its deadline. Holds no state between calls; shared by the link and its watchdog.
class PraxCGrpcStub
{
public:
    static constexpr const char* kServiceName = "quilox.prax_c_messages.PraxC";

    explicit PraxCGrpcStub(const std::shared_ptr<grpc::Channel>& channel,
                           LinkDeadlines deadlines = LinkDeadlines::defaults());

    // 4 or 14: PraxNoResponseException; 13: DriverNotLoadedException; else PraxBadResponseException.
    prax_c_messages::DriverTypeResponse getDriverType() const;
    // Any failure: PraxBadResponseException.
    void setPort(std::uint16_t port) const;
    // 14 or 4: PraxNoResponseException; else PraxBadResponseException.
    void applyPolicies(const prax_c_messages::PoliciesRequest& request, std::uint32_t userId,
                       std::uint8_t zone) const;
    // 4 or 14: PraxNoResponseException; 13: PraxBadResponseException; other failures ignored.
    void removeUserPolicies(std::uint32_t userId, std::uint8_t zone) const;
    // Failures are logged only.
    void removeAllPolicies() const;
    // ip is the numeric address (first octet most significant), as the service reads it.
    void changeGatewayActivityStatus(std::uint32_t ip, std::uint16_t port, bool active) const;
    // 14 or 4: PraxNoResponseException; else PraxBadResponseException.
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) const;
    // True only for SERVING; a failure is logged.
    bool verifyPraxHealthStatus(const std::string& service) const;

private:
    const LinkDeadlines mDeadlines;
    std::unique_ptr<prax_c_messages::PraxC::Stub> mStub;
    std::unique_ptr<grpc::health::v1::Health::Stub> mHealth;
};
} // namespace quilox
