#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "policies/CSinglePolicy.h"
#include "links/ClientPraxConnection.h"
#include "Protocol/ModernPolicy.h"
#include "messages.pb.h"
#include "prax_c.pb.h"

namespace quilox
{
// Where the login's policies go: the client and server addresses (network order) and the user.
struct ClientConnectionInfo
{
    std::uint32_t clientIp = 0;
    std::uint32_t connectedServerIp = 0;
    std::uint32_t userId = 0;
    std::uint32_t receivedServerIp = 0;
};

// One connection's policies: server access, advanced and modern policies, the connection
// information and the must-restart flag, all sent to the tunnel service in one apply request.
class Policies
{
public:
    explicit Policies(std::shared_ptr<ClientPraxConnection> link);

    // Replaces the kept advanced policies.
    void setAdvancedPolicies(const messages::AdvancedPoliciesMessage& message);
    // Appends one policy per record.
    void setModernPolicies(const std::vector<ModernPolicy>& records);
    // Replaces the kept list: the latest merge of the login stands, so a second key message does
    // not send the policies twice.
    void setServerAccessPolicies(const std::vector<CSinglePolicy>& records);
    void setConnectionInfo(const ClientConnectionInfo& info);
    // The flag only ever goes from false to true.
    void setMustBeRestart(bool mustRestart);

    bool hasAnyPolicies() const;
    // May raise PraxNoResponseException or PraxBadResponseException.
    void sendPoliciesToService(std::uint32_t userId, std::uint8_t zone) const;

    // What the next apply request holds.
    const prax_c_messages::PoliciesRequest& request() const { return mRequest; }

private:
    const std::shared_ptr<ClientPraxConnection> mLink;
    prax_c_messages::PoliciesRequest mRequest;
};
} // namespace quilox
