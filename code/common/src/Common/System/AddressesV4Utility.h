#pragma once

#include "System/AddressV4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quilox
{

// Text form of address lists such as "10.0.0.1:443,10.0.0.2".
class AddressesV4Utility
{
public:
    static std::string toString(const std::vector<AddressV4>& addresses, AddressV4::Type type,
                                char separator);

    // Items without a usable port get `defaultPort`; addresses come out in Host order
    // (0 when malformed). Empty items, and items made only of port separators, are skipped.
    static std::vector<AddressV4> parseToAddresses(const std::string& text, uint16_t defaultPort,
                                                   char listSeparator, char portSeparator);
};

} // namespace quilox
