// A free list of packet requests, so the capture path allocates none per packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct _ETH_REQUEST;

class RequestPool {
public:
    explicit RequestPool(std::size_t keep = 4096) : keep_(keep) {}
    ~RequestPool();
    RequestPool(const RequestPool&) = delete;
    RequestPool& operator=(const RequestPool&) = delete;

    // A request from the free list (frame contents as the last user left them) or a new one;
    // null when memory is short.
    _ETH_REQUEST* acquire(uint64_t captureHandle);
    // Back to the free list, or freed when the list is full. Null is accepted.
    void release(_ETH_REQUEST*& request);
    std::size_t idle() const;

private:
    std::size_t keep_;
    std::vector<_ETH_REQUEST*> free_;
    mutable std::mutex mutex_;
};
