#include "PacketQueue.h"

#include "Event.h"

PacketQueue::PacketQueue(Event& packetEvent, DropHandler drop)
    : packetEvent_(packetEvent), drop_(std::move(drop)), ring_(LIMIT + 1, nullptr) {}

void PacketQueue::setDropHandler(DropHandler drop) {
    std::lock_guard<std::mutex> lock(mutex_);
    drop_ = std::move(drop);
}

bool PacketQueue::addPacketToQueue(_ETH_REQUEST* request) {
    if (request == nullptr) {
        return false;
    }
    DropHandler drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ <= LIMIT) {
            ring_[(head_ + count_) % ring_.size()] = request;
            ++count_;
            request = nullptr;
        } else {
            drop = drop_;
        }
    }
    if (request != nullptr) {
        if (drop) {
            drop(request);
        }
        return false;
    }
    packetEvent_.set();
    return true;
}

_ETH_REQUEST* PacketQueue::getPacket() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) {
        return nullptr;
    }
    _ETH_REQUEST* request = ring_[head_];
    ring_[head_] = nullptr;
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return request;
}

std::size_t PacketQueue::getQueueCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void PacketQueue::dispose() {
    while (_ETH_REQUEST* request = getPacket()) {
        DropHandler drop;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            drop = drop_;
        }
        if (drop) {
            drop(request);
        }
    }
}
