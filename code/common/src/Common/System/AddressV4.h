#pragma once

#include <cstdint>
#include <string>

namespace quilox
{

// An IPv4 address with a port. The byte order of `ip` is not fixed by the type:
// the caller says how to read it when printing.
struct AddressV4
{
    enum class Type
    {
        Numeric = 0,
        NetworkOrder = 1,
        HostOrder = 2,
    };

    AddressV4(uint32_t ip, uint16_t port) : ip(ip), port(port) {}

    // "<address>:<port>"; empty for a Type outside the enumeration.
    std::string toString(Type type) const;

    uint32_t ip;
    uint16_t port;
};

bool operator==(const AddressV4& a, const AddressV4& b);

} // namespace quilox
