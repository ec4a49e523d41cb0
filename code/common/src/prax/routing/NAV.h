// The virtual-address table: per tunnel peer its outside address and port, inner address,
// virtual address, user and address-translation address, and the pool the virtual addresses
// come from.
//
// Two indexes share the records: the NNR tree by (tunnel address, tunnel port, inner
// address) and the V tree by virtual address (a pool address or a specific one). Both are
// ordered maps, so keys chosen by peers cannot degrade them. Records come from packets, so
// the table holds at most `peerLimit` records in the NNR tree and twice that in the V tree;
// a new record beyond that removes the oldest ones and frees their pool addresses.
#pragma once

#include "routing/NavInfo.h"
#include "routing/NavLog.h"
#include "routing/VirtualIPPool.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

class CPacketFormat;

class NAV {
public:
    // Virtual-address modes (the NAT word of a policy entry); any other value is the
    // specific address itself.
    static constexpr uint32_t MODE_POOL = 0;
    static constexpr uint32_t MODE_OWN_ADDRESS = 0xFFFFFFFF;
    static constexpr std::size_t DEFAULT_PEER_LIMIT = 50000;

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` (for the dates of the special log) defaults to the system clock.
    explicit NAV(NavLog& log, std::size_t peerLimit = DEFAULT_PEER_LIMIT, Clock clock = nullptr);

    // The record of the packet's tunnel peer, made when missing. Throws std::runtime_error when
    // no address can be given or the record lacks its pool address.
    NavInfo getNavInfo(const CPacketFormat* packet, uint32_t mode);
    std::optional<NavInfo> findVirtualNavInfo(uint32_t address) const;
    std::optional<NavInfo> findNnrInfo(const NNRR& key) const;

    void insertNavInfo(const CPacketFormat* packet, uint32_t address, uint32_t mode);
    // Throws std::runtime_error "[E] VIP: Address pool full or corrupt" when the pool gives none.
    uint32_t acquireVirtualIP(uint32_t mode, const CPacketFormat* packet);
    void releaseVip(uint32_t address);

    // Removal by a user's addresses; each returns the text of what it removed.
    std::string removeEntry(bool release, uint32_t address, uint32_t secondAddress);
    std::string removeEntryWithRelease(uint32_t address, uint32_t secondAddress);
    std::string removeEntryViaSVIP(uint32_t address);
    std::string removeEntryViaDVIP(uint32_t address);
    std::string releaseSpecificNav(uint32_t address);
    // Removes every record of the peer at that outside address (network order), whatever its
    // port and inner address, with their virtual-address entries, and gives their pool
    // addresses back.
    std::string removeEntryFromNNR(uint32_t address);

    void init();      // empties both trees, zeroes the fault counters
    void destroy();   // empties both trees
    void nav_free();  // empties both trees and the pool
    // A fresh pool over network/mask (host order); returns its number of addresses.
    std::size_t initVIPAssigner(uint32_t network, uint32_t mask);

    std::size_t getNNRTreeCount() const;
    std::size_t GetVTreeCount() const;
    uint64_t getFaultNNRCount() const { return faultNnr_; }
    uint64_t getFaultVCount() const { return faultV_; }
    void resetFaultCounter();
    uint64_t getVipUseCount() const;
    uint64_t getVipFreeCount() const;

private:
    // A record and the key it stands under in the NNR tree, if it stands there.
    struct Entry {
        NavInfo info;
        NNRR nnrKey;
    };
    using Record = std::shared_ptr<Entry>;

    // The record of a peer known under another outside address or port: by its specific
    // address, or, for a pool address, by its outside and inner address. Null when none.
    Record movedPeer(const CPacketFormat* packet, uint32_t mode) const;
    NavInfo* updateVirtualIPNatInfo(const CPacketFormat* packet, const Record& record, uint32_t mode);
    Record insertLocked(const CPacketFormat* packet, uint32_t address, uint32_t mode);
    uint32_t acquireLocked(uint32_t mode, const CPacketFormat* packet);
    std::string releaseSourceNav(const NavInfo& record);
    std::string releaseDestinationNav(const NavInfo& record);
    // Removes the oldest records until one more fits; `keep` is never removed.
    void enforceLimits(const Record& keep);
    void evict(const Record& record);
    // Erases the V-tree entries that lead to the record and gives back the pool address it held.
    void releaseVirtualEntries(const Record& record);
    void clearTrees();
    std::string timestamp() const;

    NavLog& log_;
    const std::size_t peerLimit_;
    Clock clock_;
    mutable std::shared_mutex lock_;
    std::map<NNRR, Record> nnr_;
    std::map<uint32_t, Record> v_;
    std::deque<Record> order_;  // records in order of creation; every record of a tree is here
    std::unique_ptr<VirtualIPPool> pool_;
    std::atomic<uint64_t> faultNnr_{0};
    std::atomic<uint64_t> faultV_{0};
};
