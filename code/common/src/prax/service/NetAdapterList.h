// The host's IPv4 interface addresses.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

class InterfaceAddressSource {
public:
    virtual ~InterfaceAddressSource() = default;
    // IPv4 addresses of the interfaces in list order, network order, at most `limit`.
    virtual std::vector<uint32_t> connectedIpv4(std::size_t limit) = 0;
};

namespace Network {
// The system's list (getifaddrs). Loopback addresses are left out: the first entry stands
// for the host as an outer source address. Failure prints the reason and gives none.
class IpAddress final : public InterfaceAddressSource {
public:
    explicit IpAddress(std::ostream& err) : err_(err) {}
    // Writes the addresses, in list order, to `out`, at most `capacity` of them; the count.
    std::size_t getConnectedAdapters(in_addr* out, std::size_t capacity);
    std::vector<uint32_t> connectedIpv4(std::size_t limit) override;

private:
    std::ostream& err_;
};
}  // namespace Network
