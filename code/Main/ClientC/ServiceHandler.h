#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "prax_c.pb.h"

namespace quilox
{
// One host name record of a zone: name and dotted IPv4 address.
struct DnsRecord
{
    std::string name;
    std::string ip;
};

// The list of services the user can reach, derived from the server access policies and the
// host name records, as the user interface shows it. prepare() runs on a thread of its own;
// every member takes the mutex.
class ServiceHandler
{
public:
    struct Service
    {
        std::string url, ip, mask, protocol, startPort, endPort;
        bool ipRangeMode = false;
    };

    void setPolicies(std::vector<prax_c_messages::ServerAccessPolicy> policies);
    void setDnses(std::vector<DnsRecord> records);
    void prepare();
    std::string getJsonServices() const;
    std::vector<Service> services() const;

    static std::string protocolName(std::uint32_t protocol);

private:
    std::string urlOf(const std::string& ip, const std::string& protocol, std::uint32_t port) const;

    mutable std::mutex mMutex;
    std::vector<prax_c_messages::ServerAccessPolicy> mPolicies;
    std::vector<DnsRecord> mDnses;
    std::vector<Service> mServices;
    nlohmann::json mJson = nlohmann::json::array();
};
} // namespace quilox
