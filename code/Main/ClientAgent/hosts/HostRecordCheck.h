#pragma once

#include "Utilities/DNS.h"

#include <cstdint>
#include <string>

namespace quilox {

// What a host record from the client must be before it reaches the hosts file: an
// IPv4 address inet_pton reads, and a name without white space, control characters,
// "#" or a leading "-", so no record can add lines, comments or options to the file.
class HostRecordCheck {
public:
    // Empty when the record is fine, otherwise why it is not.
    static std::string problemOf(const DNS& record);
    // Throws std::invalid_argument naming the zone and the record.
    static void check(const DNS& record, std::uint32_t zone);
};

}  // namespace quilox
