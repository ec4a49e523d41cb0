/*
 * Hands out packet requests from a mutex-guarded list used as a stack, and makes a new one when
 * the list is empty. Creating and freeing through the EthRequest helpers happen outside the lock
 * in acquire and release.
 */
#include "service/capture/RequestPool.h"

#include "packet/EthRequest.h"

RequestPool::~RequestPool() {
    for (_ETH_REQUEST*& request : free_) {
        ReleaseRequest(request);
    }
}

_ETH_REQUEST* RequestPool::acquire(uint64_t captureHandle) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            _ETH_REQUEST* request = free_.back();
            free_.pop_back();
            request->packetId = captureHandle;
            return request;
        }
    }
    return MakeEmptyRequest(captureHandle);
}

void RequestPool::release(_ETH_REQUEST*& request) {
    if (request == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // At most keep_ requests stay listed. The caller's pointer is nulled under the same lock,
        // so it can't release the request twice.
        if (free_.size() < keep_) {
            free_.push_back(request);
            request = nullptr;
            return;
        }
    }
    ReleaseRequest(request);
}

std::size_t RequestPool::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return free_.size();
}
