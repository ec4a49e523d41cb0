/*
 * Passes request pointers from capture to the workers through a fixed ring under a mutex. Adding a
 * request signals the packet event; a request that finds the ring full goes to the drop handler.
 * An atomic copy of the count lets awaitPacket look without locking.
 */
#include "service/capture/PacketQueue.h"

#include "service/capture/Event.h"

#include <thread>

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
        // Admits up to LIMIT + 1 requests, exactly the ring's size. With head_ at 80,000 and three
        // waiting, the next slot is 80,003 % 80,001 = 2.
        if (count_ <= LIMIT) {
            ring_[(head_ + count_) % ring_.size()] = request;
            ++count_;
            waiting_.store(count_, std::memory_order_release);
            request = nullptr;
        } else {
            drop = drop_;
        }
    }
    // The handler and the event are called after the mutex is released, so neither holds up other
    // users of the queue.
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
    waiting_.store(count_, std::memory_order_release);
    return request;
}

std::size_t PacketQueue::getQueueCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

bool PacketQueue::awaitPacket(std::chrono::microseconds period) const {
    if (waiting_.load(std::memory_order_acquire) != 0) {
        return true;
    }
    const auto end = std::chrono::steady_clock::now() + period;
    // Even a zero period yields and looks once more. True reserves nothing: another worker may
    // take the request first.
    do {
        std::this_thread::yield();
        if (waiting_.load(std::memory_order_acquire) != 0) {
            return true;
        }
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void PacketQueue::dispose() {
    // Takes requests singly, so the handler runs without the mutex held.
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
