#include "clientinfo/GeneralClientInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "Config/LogRouter.h"
#include "Protocol/ClientVersion.h"
#include "Utilities/FileDescriptor.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
std::string fromBuffer(const char* buffer, std::size_t size)
{
    return std::string(buffer, strnlen(buffer, size));
}
} // namespace

std::string GeneralClientInfo::getEnvironmentVariable(const std::string& quotedName)
{
    char buffer[256] = {};
    if (quotedName == "\"userdomain\"")
        return getdomainname(buffer, sizeof buffer - 1) == 0 ? fromBuffer(buffer, sizeof buffer) : std::string();
    if (quotedName == "\"computername\"")
        return gethostname(buffer, sizeof buffer - 1) == 0 ? fromBuffer(buffer, sizeof buffer) : std::string();
    if (quotedName == "\"username\"")
        return getlogin_r(buffer, sizeof buffer - 1) == 0 ? fromBuffer(buffer, sizeof buffer) : std::string();
    return std::string();
}

std::array<unsigned char, 6> GeneralClientInfo::getMacAddress(const std::string& address)
{
    std::array<unsigned char, 6> mac{};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        writeLogLine(spdlog::level::debug, "Error in retrieving network interfaces");
        return mac;
    }
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next)
    {
        if (item->ifa_addr == nullptr)
            continue;
        const int family = item->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char host[1025];
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(item->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        {
            writeLogLine(spdlog::level::debug, "getnameinfo() failed!");
            break;
        }
        if (address != host)
            continue;
        Utilities::FileDescriptor socketFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ifreq request{};
        std::strncpy(request.ifr_name, item->ifa_name, 15);
        if (socketFd.get() >= 0 && ioctl(socketFd.get(), SIOCGIFHWADDR, &request) == 0)
            std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
        else
            writeLogLine(spdlog::level::debug, "ioctl error in getting MAC");
        break;
    }
    freeifaddrs(list);
    return mac;
}

GeneralClientInfo::GeneralClientInfo(ClientRunningMode mode, std::string localIp, std::string serverIp,
                                     std::uint16_t keepAlivePort, std::uint8_t driverType, ClientInfoSources sources)
    : mMode(mode),
      mLocalIp(std::move(localIp)),
      mServerIp(std::move(serverIp)),
      mKeepAlivePort(keepAlivePort),
      mDriverType(driverType),
      mSources(std::move(sources))
{
}

void GeneralClientInfo::fillBuffer(messages::ClientInfo* info) const
{
    info->set_pcid(mSources.pcid());
    auto* os = info->mutable_os_version();
    os->set_version(mSources.osVersion());
    os->set_edition(0);
    os->set_build_number(0);
    os->set_x64(mSources.machine().compare(0, 6, "x86_64") == 0);
    info->set_domain_name(mSources.environmentVariable("\"userdomain\""));
    info->set_host_name(mSources.environmentVariable("\"computername\""));
    info->set_user_name(mSources.environmentVariable("\"username\""));
    info->set_driver_type(mDriverType);
    info->set_vendor_id(4);
    info->set_client_type(0);
    ClientVersion::fill(info->mutable_client_version());
    info->set_client_running_mode(static_cast<std::uint32_t>(mMode));
    const auto mac = mSources.macAddress(mLocalIp);
    info->set_mac_address(mac.data(), mac.size());
    info->set_real_ip(mLocalIp);
    info->set_server_ip(mServerIp);
    info->set_running_place("Real");
    info->set_is_qc_protection_version(false);
    info->set_time_zone_info(mSources.timeZone());
    info->set_language_info(mSources.language());
    info->set_resolution_info(mSources.resolution());
    info->set_default_browser(mSources.defaultBrowser());
    info->set_keep_alive_port(mKeepAlivePort);
}
} // namespace quilox
