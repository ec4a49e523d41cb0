#include "routing/FakeRouter.h"

#include <cstring>
#include <mutex>

namespace {

uint32_t destinationOf(const _ETH_REQUEST* request) {
    uint32_t address = 0;
    std::memcpy(&address, RequestPacket(request) + 16, sizeof address);
    return address;
}

}  // namespace

FakeRouter::CRouteInfo FakeRouter::routeOf(const _ETH_REQUEST* request) {
    CRouteInfo route;
    route.mtu = MtuFromProbeFragment(GetIpTotalLength(request));
    route.captureHandle = request->packetId;
    route.interfaceWord = request->frame->interfaceWord;
    std::memcpy(route.linkHeader, request->frame->frame, ETH_HEADER_SIZE);
    return route;
}

void FakeRouter::trimLocked(std::size_t keep) {
    while (order_.size() > keep) {
        routes_.erase(order_.front());
        order_.pop_front();
    }
}

void FakeRouter::limitRouteTable() {
    std::unique_lock<std::shared_mutex> lock(lock_);
    trimLocked(limit_);
}

void FakeRouter::createRoute(const _ETH_REQUEST* request) {
    const uint32_t address = destinationOf(request);
    const CRouteInfo route = routeOf(request);
    std::unique_lock<std::shared_mutex> lock(lock_);
    trimLocked(limit_ - 1);  // room for this one
    if (!routes_.emplace(address, route).second) {
        ++faults_;
    }
    order_.push_back(address);
}

bool FakeRouter::updateRoute(uint32_t address, const _ETH_REQUEST* request) {
    const CRouteInfo route = routeOf(request);
    std::unique_lock<std::shared_mutex> lock(lock_);
    auto it = routes_.find(address);
    if (it == routes_.end()) {
        return false;
    }
    it->second = route;
    return true;
}

bool FakeRouter::updateRoute(uint32_t address, uint16_t mtu) {
    if (mtu < MIN_ANNOUNCED_MTU) {
        return false;
    }
    std::unique_lock<std::shared_mutex> lock(lock_);
    auto it = routes_.find(address);
    if (it == routes_.end()) {
        return false;
    }
    it->second.mtu = mtu;
    return true;
}

FakeRouter::Learnt FakeRouter::learnFromProbe(const _ETH_REQUEST* request) {
    const uint32_t address = destinationOf(request);
    const uint16_t mtu = MtuFromProbeFragment(GetIpTotalLength(request));
    if (updateRoute(address, request)) {
        return {false, mtu};
    }
    createRoute(request);
    return {true, mtu};
}

uint16_t FakeRouter::applyRouteOnPacket(_ETH_REQUEST* request, uint32_t address) const {
    if ((address & 0xFF) == 0xFF) {  // first byte 255
        return BROADCAST_MTU;
    }
    std::shared_lock<std::shared_mutex> lock(lock_);
    auto it = routes_.find(address);
    if (it == routes_.end()) {
        return UNKNOWN_MTU;
    }
    request->frame->interfaceWord = it->second.interfaceWord;
    std::memcpy(request->frame->frame, it->second.linkHeader, ETH_HEADER_SIZE);
    request->frame->marker = ETH_MARKER_ROUTED;
    return it->second.mtu;
}

void FakeRouter::reset() {
    std::unique_lock<std::shared_mutex> lock(lock_);
    routes_.clear();
    order_.clear();
}

std::size_t FakeRouter::size() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return routes_.size();
}
