#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "links/ClientAgentGrpcStub.h"
#include "clientinfo/ClientRunningMode.h"
#include "login/ConnectionUser.h"
#include "framing/Message.h"
#include "Utilities/DNS.h"

namespace quilox
{
// One login's host name records: written into the host table by the agent after login and
// removed when the zone disconnects. Interface records are kept but not applied on this
// platform. Nothing reaches the agent in running mode 3.
class DnsHandler
{
public:
    static constexpr std::size_t kMaxNameLength = 253;

    DnsHandler(std::shared_ptr<ClientAgentGrpcStub> agent, ClientRunningMode mode,
               std::shared_ptr<const ConnectionUser> user, std::uint8_t zone);

    // Appends the message's records to the kept ones; count: host plus interface records.
    void parseMessage(const Message& message, std::uint32_t& count);
    std::vector<DNS> getHostDnses() const { return mHostRecords; }

    void apply(std::uint32_t interfaceIp);
    void applyHostDnsRecords();
    void applyInterfaceDnsRecords(std::uint32_t interfaceIp);
    client_agent_messages::setDnsRequest buildDnsRequest(const std::vector<DNS>& records) const;

    void removeAppliedDnses(std::uint32_t interfaceIp);
    void removeHostDnsRecords();
    void removeInterfaceDnsRecords(std::uint32_t interfaceIp);

    // Why a record from the server cannot go to the host table; empty when it can.
    static std::string refusal(const std::string& name, const std::string& ip);

private:
    const std::shared_ptr<ClientAgentGrpcStub> mAgent;
    const bool mDisabled;
    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint8_t mZone;
    std::vector<DNS> mHostRecords;
    std::vector<DNS> mInterfaceRecords;
    bool mHostRecordsApplied = false;
    bool mInterfaceRecordsApplied = false;
};
} // namespace quilox
