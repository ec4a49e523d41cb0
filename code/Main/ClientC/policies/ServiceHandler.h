#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "policies/CSinglePolicy.h"
#include "Utilities/DNS.h"

namespace quilox
{
// The list of services the user can reach, derived from the server access policies and the
// host name records, as the user interface shows it. prepare() runs on a thread of its own;
// every member that touches the kept state takes the mutex.
class ServiceHandler
{
public:
    struct Service
    {
        std::string url, ip, mask, protocol, startPort, endPort;
        bool ipRangeMode = false;
    };

    void setPolicies(std::vector<CSinglePolicy> policies);
    void setDnses(std::vector<DNS> records);
    // Appends the services of the kept policies to the list and the JSON array.
    void prepare();
    std::string getJsonServices() const;
    std::vector<Service> services() const;

    static std::string protocolName(std::uint32_t protocol);
    static bool isComplementPolicy(std::uint32_t port) { return (port & 0xFFFFu) == 0xFFFFu; }
    static bool isTcpOrUdp(const std::string& protocol) { return protocol == "TCP" || protocol == "UDP"; }
    // "http://" and the name for port 80, else "https://" and the name.
    static std::string setProtocolOfUrl(const std::string& name, std::uint32_t port);
    // Services with a URL first, in ascending byte order of the URL; the others keep their order.
    static void sortServicesByUrl(std::vector<Service>& services);

private:
    // The URL of a single host: from its first host record, for TCP and UDP only; else empty.
    std::string setUrlFromDnses(const std::string& ip, const std::string& protocol, std::uint32_t port) const;
    // The name of the first host record of the address; empty when there is none.
    std::string findIpInDnses(const std::string& ip) const;
    // Appends one array of seven texts per service.
    void toJson(const std::vector<Service>& services);

    mutable std::mutex mMutex;
    std::vector<CSinglePolicy> mPolicies;
    std::vector<DNS> mDnses;
    std::vector<Service> mServices;
    nlohmann::json mJson = nlohmann::json::array();
};
} // namespace quilox
