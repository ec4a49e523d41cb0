#pragma once

#include "hosts/HostsFileText.h"

#include <cstddef>
#include <mutex>

namespace quilox {

// The host records the agent has written, by zone. Every map operation takes the
// store's lock; a whole rewrite of the hosts file runs under rewriteLock().
class HostDnsStore {
public:
    void setZone(std::uint32_t zone, std::vector<DNS> records);
    // Whether the zone was there.
    bool removeZone(std::uint32_t zone);
    bool hasZone(std::uint32_t zone) const;
    ZoneRecords zones() const;
    std::size_t countZonesExceptDefaults() const;

    std::mutex& rewriteLock() { return rewrite_; }

private:
    mutable std::mutex mutex_;
    std::mutex rewrite_;
    ZoneRecords zones_;
};

}  // namespace quilox
