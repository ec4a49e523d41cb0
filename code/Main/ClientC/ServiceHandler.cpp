/*
 * Turns server access policies and host name records into the rows of the services list. The
 * setters only store their input; prepare() reads both, so they have to be called before it. It
 * builds and sorts the new rows, then adds them to a typed list and a JSON array in the same
 * order. Readers get copies made under the same mutex.
 */
#include "ServiceHandler.h"

#include <algorithm>

#include "Protocol/PolicyAddress.h"
#include "System/IpUtils.h"

namespace quilox
{
namespace
{
constexpr std::uint32_t kComplementPort = 0xFFFF;
constexpr std::uint32_t kSingleHost = 0xFFFFFFFFu;
} // namespace

void ServiceHandler::setPolicies(std::vector<prax_c_messages::ServerAccessPolicy> policies)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPolicies = std::move(policies);
}

void ServiceHandler::setDnses(std::vector<DnsRecord> records)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDnses = std::move(records);
}

std::string ServiceHandler::protocolName(std::uint32_t protocol)
{
    switch (protocol)
    {
    case 0: return "ANY";
    case 1: return "ICMP";
    case 6: return "TCP";
    case 8: return "EGP";
    case 17: return "UDP";
    case 20: return "HMP";
    case 22: return "XNS_IDP";
    case 27: return "RDP_PTL";
    case 50: return "ESP";
    case 51: return "AH";
    case 66: return "RVD";
    case 255: return "RAW";
    default: return "Other";
    }
}

std::string ServiceHandler::urlOf(const std::string& ip, const std::string& protocol, std::uint32_t port) const
{
    const auto record =
        std::find_if(mDnses.begin(), mDnses.end(), [&ip](const DnsRecord& dns) { return dns.ip == ip; });
    if (record == mDnses.end() || (protocol != "TCP" && protocol != "UDP"))
        return std::string();
    return (port == 80 ? "http://" : "https://") + record->name;
}

void ServiceHandler::prepare()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Service> added;
    for (const auto& policy : mPolicies)
    {
        // Only the low 16 bits are the port; a policy whose start port is 65535 gets no row.
        const std::uint32_t startPort = policy.start_port() & 0xFFFFu;
        if (startPort == kComplementPort)
            continue;
        Service service;
        service.ip = PolicyAddress::toText(policy.server_ip(), ByteOrder::Network);
        service.protocol = protocolName(policy.protocol());
        service.startPort = std::to_string(startPort);
        service.endPort = std::to_string(policy.end_port() & 0xFFFFu);
        service.ipRangeMode = policy.ip_range_mode() != 0;
        // A name fits one address only, so a policy for a whole subnet keeps an empty URL.
        if (policy.server_subnet_mask() == kSingleHost)
            service.url = urlOf(service.ip, service.protocol, startPort);
        const std::string mask = PolicyAddress::toText(policy.server_subnet_mask(), ByteOrder::Network);
        service.mask = service.ipRangeMode ? mask : std::to_string(IpUtils::subnetMaskToCidr(mask.c_str()));
        added.push_back(std::move(service));
    }
    // Rows with a URL come first, ordered by it. Two rows without one compare as equal, and the
    // stable sort leaves them in policy order.
    std::stable_sort(added.begin(), added.end(), [](const Service& a, const Service& b) {
        if (a.url.empty() != b.url.empty())
            return !a.url.empty();
        return !a.url.empty() && a.url < b.url;
    });
    for (const auto& service : added)
    {
        mJson.push_back({service.url, service.ip, service.mask, service.protocol, service.startPort,
                         service.endPort, service.ipRangeMode ? "1" : "0"});
        mServices.push_back(service);
    }
}

std::string ServiceHandler::getJsonServices() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Invalid UTF-8 in a name is replaced in the output, where the default handler would throw.
    return mJson.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<ServiceHandler::Service> ServiceHandler::services() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mServices;
}
} // namespace quilox
