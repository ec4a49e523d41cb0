#include "routing/VirtualIPPool.h"

#include "routing/VipRange.h"

#include <System/IpUtils.h>

#include <arpa/inet.h>
#include <fmt/format.h>

std::size_t VirtualIPPool::add_range(uint32_t base, uint32_t mask) {
    const uint32_t first = base & mask;
    const uint32_t last = base | ~mask;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Range& range : ranges_) {
        if (first <= range.last && range.first <= last) {
            return 0;
        }
    }
    Free element{0, last, CountPoolAddresses(first, last)};
    if (element.count == 0 || !NextPoolAddress(first, last, element.next)) {
        return 0;
    }
    ranges_.push_back({first, last});
    free_.push_back(element);
    freeCount_ += element.count;
    size_ += element.count;
    return static_cast<std::size_t>(element.count);
}

bool VirtualIPPool::acquire_addr(uint32_t& address, uint32_t natAddress, uint16_t natPort,
                                 uint32_t clientAddress, uint16_t clientPort, uint16_t destinationPort) {
    const uint16_t port = ntohs(destinationPort);
    if (port == KEEP_ALIVE_PORT) {
        return false;
    }
    uint32_t hostAddress = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) {
            return false;
        }
        Free& front = free_.front();
        hostAddress = front.next;
        if (--front.count == 0 || !NextPoolAddress(hostAddress + 1, front.last, front.next)) {
            free_.pop_front();
        }
        --freeCount_;
        inUse_.insert(hostAddress);
    }
    address = htonl(hostAddress);
    if (log_ != nullptr) {
        log_->policies(NavLog::Level::Info,
                       fmt::format("[I]A-VIP: Assigned for [NATIP {}:{}   ClientIP {}:{} {}] is [{}]",
                                   IpUtils::toString(natAddress, ByteOrder::Network), ntohs(natPort),
                                   IpUtils::toString(clientAddress, ByteOrder::Network), ntohs(clientPort),
                                   port, IpUtils::toString(address, ByteOrder::Network)));
    }
    return true;
}

void VirtualIPPool::release(uint32_t address) {
    const uint32_t hostAddress = ntohl(address);
    std::lock_guard<std::mutex> lock(mutex_);
    if (inUse_.erase(hostAddress) != 0) {
        free_.push_back({hostAddress, hostAddress, 1});
        ++freeCount_;
    }
}

bool VirtualIPPool::contains(uint32_t address) const {
    const uint32_t hostAddress = ntohl(address);
    if (!IsPoolAddress(hostAddress)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Range& range : ranges_) {
        if (hostAddress >= range.first && hostAddress <= range.last) {
            return true;
        }
    }
    return false;
}

bool VirtualIPPool::inUse(uint32_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inUse_.count(ntohl(address)) != 0;
}

uint64_t VirtualIPPool::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

uint64_t VirtualIPPool::freeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return freeCount_;
}

uint64_t VirtualIPPool::usedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_ - freeCount_;
}
