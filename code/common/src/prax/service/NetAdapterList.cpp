#include "NetAdapterList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace Network {

std::vector<uint32_t> IpAddress::connectedIpv4(std::size_t limit) {
    std::vector<uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        err_ << "Error in retrieving network interfaces: " << std::strerror(errno) << '\n';
        return addresses;
    }
    for (const ifaddrs* item = list; item != nullptr && addresses.size() < limit; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET || (item->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(address) >> 24) == 127) {
            continue;
        }
        addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return addresses;
}

}  // namespace Network
