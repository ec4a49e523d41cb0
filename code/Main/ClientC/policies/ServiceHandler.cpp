/*
 * Turns the kept policies and host name records into display rows, held both as structures and as
 * a JSON array. The setters replace their input, and prepare() reads both inputs, so they must be
 * set before it runs. Each run sorts only its own rows and appends them, so a second run with the
 * same policies lists them twice.
 */
#include "policies/ServiceHandler.h"

#include <algorithm>

#include "Protocol/PolicyAddress.h"
#include "System/IpUtils.h"

namespace quilox
{
namespace
{
// All bits set, so the comparison holds in either byte order.
constexpr std::uint32_t kSingleHost = 0xFFFFFFFFu;
} // namespace

void ServiceHandler::setPolicies(std::vector<CSinglePolicy> policies)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPolicies = std::move(policies);
}

void ServiceHandler::setDnses(std::vector<DNS> records)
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

std::string ServiceHandler::setProtocolOfUrl(const std::string& name, std::uint32_t port)
{
    return (port == 80 ? "http://" : "https://") + name;
}

// Reads mDnses without locking: prepare() already holds the mutex, which is not recursive, so
// taking it again here would hang.
std::string ServiceHandler::findIpInDnses(const std::string& ip) const
{
    const auto record = std::find_if(mDnses.begin(), mDnses.end(), [&ip](const DNS& dns) { return dns.ip == ip; });
    return record == mDnses.end() ? std::string() : record->name;
}

std::string ServiceHandler::setUrlFromDnses(const std::string& ip, const std::string& protocol,
                                            std::uint32_t port) const
{
    const std::string name = findIpInDnses(ip);
    if (name.empty() || !isTcpOrUdp(protocol))
        return std::string();
    return setProtocolOfUrl(name, port);
}

void ServiceHandler::sortServicesByUrl(std::vector<Service>& services)
{
    std::stable_sort(services.begin(), services.end(), [](const Service& a, const Service& b) {
        if (a.url.empty() != b.url.empty())
            return !a.url.empty();
        return !a.url.empty() && a.url < b.url;
    });
}

void ServiceHandler::toJson(const std::vector<Service>& services)
{
    for (const auto& service : services)
    {
        // The position in the array is the only label a value has, so a reader of the JSON depends
        // on this order.
        mJson.push_back({service.url, service.ip, service.mask, service.protocol, service.startPort,
                         service.endPort, service.ipRangeMode ? "1" : "0"});
    }
}

void ServiceHandler::prepare()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Service> added;
    for (const auto& policy : mPolicies)
    {
        // A start port whose low 16 bits are 65535 marks an entry that gets no row.
        if (isComplementPolicy(policy.startPort))
            continue;
        const std::uint32_t startPort = policy.startPort & 0xFFFFu;
        Service service;
        service.ip = PolicyAddress::toText(policy.serverIp, ByteOrder::Network);
        service.protocol = protocolName(policy.protocol);
        service.startPort = std::to_string(startPort);
        service.endPort = std::to_string(policy.endPort & 0xFFFFu);
        service.ipRangeMode = policy.ipRangeMode != 0;
        // A name belongs to one address, so a policy for a whole subnet or range gets no URL.
        if (policy.serverSubnetMask == kSingleHost)
            service.url = setUrlFromDnses(service.ip, service.protocol, startPort);
        const std::string mask = PolicyAddress::toText(policy.serverSubnetMask, ByteOrder::Network);
        service.mask = service.ipRangeMode ? mask : std::to_string(IpUtils::subnetMaskToCidr(mask.c_str()));
        added.push_back(std::move(service));
    }
    sortServicesByUrl(added);
    toJson(added);
    mServices.insert(mServices.end(), added.begin(), added.end());
}

std::string ServiceHandler::getJsonServices() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Compact output; bytes that are not valid UTF-8 are replaced, where the default handler would
    // throw.
    return mJson.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<ServiceHandler::Service> ServiceHandler::services() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mServices;
}
} // namespace quilox
