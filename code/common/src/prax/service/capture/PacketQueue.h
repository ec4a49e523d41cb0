// The FIFO between the capture thread and the packet workers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

struct _ETH_REQUEST;
class Event;

class PacketQueue {
public:
    static constexpr std::size_t LIMIT = 80000;
    // Gives a refused or discarded request its drop verdict and frees it.
    using DropHandler = std::function<void(_ETH_REQUEST*)>;

    PacketQueue(Event& packetEvent, DropHandler drop);

    // Queues the request and wakes a worker; while more than LIMIT wait, drops it instead.
    // False when it was dropped.
    bool addPacketToQueue(_ETH_REQUEST* request);
    // The oldest request, or null.
    _ETH_REQUEST* getPacket();
    std::size_t getQueueCount() const;
    // Polls, without the mutex, until a request waits or the period ends; true when one waits.
    // Lets a worker that just emptied the queue catch the next packet of a burst without
    // sleeping on the packet event.
    bool awaitPacket(std::chrono::microseconds period) const;
    // Drops every queued request.
    void dispose();
    void setDropHandler(DropHandler drop);

private:
    Event& packetEvent_;
    DropHandler drop_;
    std::vector<_ETH_REQUEST*> ring_;  // fixed room: LIMIT + 1 entries
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::atomic<std::size_t> waiting_{0};  // count_, readable without the mutex
    mutable std::mutex mutex_;
};
