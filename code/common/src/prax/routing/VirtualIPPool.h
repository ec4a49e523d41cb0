// The pool of virtual addresses handed to tunnel peers.
//
// Addresses are handed out from one first-in first-out free list: each added range puts its
// pool addresses at the back in ascending order, each released address goes to the back. A
// range stands in the list as one element with a next-address counter, so a wide range costs
// nothing until its addresses are used.
#pragma once

#include "routing/NavLog.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <vector>

class VirtualIPPool {
public:
    // Destination port (host order) of keep-alive packets, which never get an address.
    static constexpr uint16_t KEEP_ALIVE_PORT = 893;

    explicit VirtualIPPool(NavLog* log = nullptr) : log_(log) {}

    // Adds the pool addresses from base AND mask to base OR NOT mask (host order). A range
    // that overlaps one already added adds nothing. Returns the number of addresses added.
    std::size_t add_range(uint32_t base, uint32_t mask);

    // Addresses and ports in network order. Gives the next free address (network order), or
    // false for keep-alive packets and when the pool is exhausted.
    bool acquire_addr(uint32_t& address, uint32_t natAddress, uint16_t natPort, uint32_t clientAddress,
                      uint16_t clientPort, uint16_t destinationPort);

    // An address of the pool that is in use (network order) becomes free at the back of the list.
    void release(uint32_t address);

    bool contains(uint32_t address) const;  // network order
    bool inUse(uint32_t address) const;     // network order
    uint64_t size() const;                  // every pool address
    uint64_t freeCount() const;             // length of the free list
    uint64_t usedCount() const;             // size() - freeCount()

private:
    struct Range {
        uint32_t first;
        uint32_t last;
    };
    // Free-list element: `count` pool addresses from `next` up to `last` (host order); a
    // released address is an element of one.
    struct Free {
        uint32_t next;
        uint32_t last;
        uint64_t count;
    };

    NavLog* log_;
    mutable std::mutex mutex_;
    std::vector<Range> ranges_;
    std::deque<Free> free_;
    uint64_t freeCount_ = 0;
    uint64_t size_ = 0;
    std::unordered_set<uint32_t> inUse_;  // host order
};
