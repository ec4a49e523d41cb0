#include "hosts/HostDnsStore.h"

#include <utility>

namespace quilox {

void HostDnsStore::setZone(std::uint32_t zone, std::vector<DNS> records) {
    std::lock_guard<std::mutex> lock(mutex_);
    zones_[zone] = std::move(records);
}

bool HostDnsStore::removeZone(std::uint32_t zone) {
    std::lock_guard<std::mutex> lock(mutex_);
    return zones_.erase(zone) != 0;
}

bool HostDnsStore::hasZone(std::uint32_t zone) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zones_.count(zone) != 0;
}

ZoneRecords HostDnsStore::zones() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zones_;
}

std::size_t HostDnsStore::countZonesExceptDefaults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zones_.size() - zones_.count(HostsFileText::DEFAULTS_ZONE);
}

}  // namespace quilox
