#include "service/NetAdapterList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace Network {

std::size_t IpAddress::getConnectedAdapters(in_addr* out, std::size_t capacity) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        err_ << "Error in retrieving network interfaces: " << std::strerror(errno) << '\n';
        return 0;
    }
    std::size_t count = 0;
    for (const ifaddrs* item = list; item != nullptr && count < capacity; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET || (item->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        const in_addr address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127) {
            continue;
        }
        out[count++] = address;
    }
    ::freeifaddrs(list);
    return count;
}

std::vector<uint32_t> IpAddress::connectedIpv4(std::size_t limit) {
    std::vector<in_addr> found(limit);
    found.resize(getConnectedAdapters(found.data(), found.size()));
    std::vector<uint32_t> addresses;
    for (const in_addr& address : found) {
        addresses.push_back(address.s_addr);
    }
    return addresses;
}

}  // namespace Network
