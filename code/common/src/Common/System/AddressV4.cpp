#include "System/AddressV4.h"

#include "System/IpUtils.h"

namespace quilox
{

std::string AddressV4::toString(Type type) const
{
    std::string address;
    switch (type)
    {
    case Type::Numeric: address = std::to_string(ip); break;
    case Type::NetworkOrder: address = IpUtils::toString(ip, ByteOrder::Network); break;
    case Type::HostOrder: address = IpUtils::toString(ip, ByteOrder::Host); break;
    default: return std::string();
    }
    return address + ":" + std::to_string(port);
}

bool operator==(const AddressV4& a, const AddressV4& b)
{
    return a.ip == b.ip && a.port == b.port;
}

} // namespace quilox
