#include "checks/DnsHandler.h"

#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "framing/PayloadParse.h"
#include "Protocol/PolicyAddress.h"
#include "messages.pb.h"

namespace quilox
{
DnsHandler::DnsHandler(std::shared_ptr<ClientAgentGrpcStub> agent, ClientRunningMode mode,
                       std::shared_ptr<const ConnectionUser> user, std::uint8_t zone)
    : mAgent(std::move(agent)), mDisabled(mode == ClientRunningMode::WithoutAgent), mUser(std::move(user)), mZone(zone)
{
}

std::string DnsHandler::refusal(const std::string& name, const std::string& ip)
{
    if (PolicyAddress::fromText(ip, ByteOrder::Host) == PolicyAddress::UNPARSABLE && ip != "255.255.255.255")
        return "the address is not a dotted IPv4 address";
    if (name.empty() || name.size() > kMaxNameLength)
        return "the name is empty or too long";
    if (name.front() == '.' || name.front() == '-')
        return "the name does not start with a letter or digit";
    for (const char c : name)
    {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed)
            return "the name holds a character a host name cannot have";
    }
    return std::string();
}

void DnsHandler::parseMessage(const Message& message, std::uint32_t& count)
{
    const auto proto = parsePayload<messages::DNSMessage>(message);
    count = static_cast<std::uint32_t>(proto.host_dnses_size() + proto.interface_dnses_size());
    auto keep = [this](const messages::DNS& dns, std::vector<DNS>& into) {
        const std::string reason = refusal(dns.name(), dns.ip());
        if (!reason.empty())
        {
            writeLogLine(spdlog::level::warn,
                         Loggable::message("Host record refused: " + reason + ".", mUser->userId(), 0, mZone));
            return;
        }
        into.emplace_back(dns.name(), dns.ip());
    };
    for (const auto& dns : proto.host_dnses())
        keep(dns, mHostRecords);
    for (const auto& dns : proto.interface_dnses())
        keep(dns, mInterfaceRecords);
}

client_agent_messages::setDnsRequest DnsHandler::buildDnsRequest(const std::vector<DNS>& records) const
{
    client_agent_messages::setDnsRequest request;
    request.set_zone_number(mZone);
    for (const auto& record : records)
    {
        auto* out = request.add_dns_records();
        out->set_name(record.name);
        out->set_ip(record.ip);
    }
    return request;
}

void DnsHandler::apply(std::uint32_t interfaceIp)
{
    if (mDisabled)
        return;
    if (!mHostRecords.empty())
        applyHostDnsRecords();
    applyInterfaceDnsRecords(interfaceIp);
}

void DnsHandler::applyHostDnsRecords()
{
    mHostRecordsApplied = mAgent->setHostDns(buildDnsRequest(mHostRecords), mUser->userId());
}

void DnsHandler::applyInterfaceDnsRecords(std::uint32_t /*interfaceIp*/)
{
    // The host table holds every record this platform uses; interface records stay unapplied.
}

void DnsHandler::removeAppliedDnses(std::uint32_t interfaceIp)
{
    if (mDisabled)
        return;
    removeHostDnsRecords();
    removeInterfaceDnsRecords(interfaceIp);
}

void DnsHandler::removeHostDnsRecords()
{
    if (!mHostRecords.empty() && mHostRecordsApplied && mAgent->removeHostDns(mZone, mUser->userId()))
        mHostRecordsApplied = false;
}

void DnsHandler::removeInterfaceDnsRecords(std::uint32_t interfaceIp)
{
    if (!mInterfaceRecords.empty() && mInterfaceRecordsApplied &&
        mAgent->removeInterfaceDns(mZone, interfaceIp, mUser->userId()))
        mInterfaceRecordsApplied = false;
}
} // namespace quilox
