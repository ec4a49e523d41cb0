#pragma once

#include "Utilities/DNS.h"

#include <cstdint>
#include <vector>

namespace quilox {

// Where a zone's records are applied.
class DnsHandler {
public:
    virtual void setDns(const std::vector<DNS>& records, std::uint32_t zone) = 0;
    virtual void removeDns(std::uint32_t zone) = 0;
    virtual ~DnsHandler() = default;
};

}  // namespace quilox
