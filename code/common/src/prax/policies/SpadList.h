// An ordered list of policy entries whose lookup gives the first entry, front to back, that
// accepts a packet.
//
// Beside the entries the list keeps an index: each entry whose source or destination selector
// is a plain address and mask sits in a bucket under (address AND mask) of one of its
// selectors; the others are kept in order aside. A lookup takes, for each mask in use, the one
// bucket the packet's address falls in, and tries those candidates and the ones aside in list
// order. An entry in any other bucket cannot accept the packet, so the result is the one a
// scan over every entry gives. Short lists have no index and are scanned.
#pragma once

#include "policies/SpadEntry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class SpadList {
public:
    using Entries = std::vector<std::unique_ptr<CSPADEntry>>;
    using const_iterator = Entries::const_iterator;

    // Lists of up to this many entries are scanned without the index.
    static constexpr std::size_t kScanUpTo = 8;
    // Masks indexed per list; entries under further masks are kept aside.
    static constexpr std::size_t kMaxTables = 16;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::unique_ptr<CSPADEntry>& operator[](std::size_t i) const { return entries_[i]; }
    const std::unique_ptr<CSPADEntry>& front() const { return entries_.front(); }
    const std::unique_ptr<CSPADEntry>& back() const { return entries_.back(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    void push_back(std::unique_ptr<CSPADEntry> entry);
    void push_front(std::unique_ptr<CSPADEntry> entry);
    // Takes out the entries `selected` picks; the others keep their order.
    Entries takeIf(const std::function<bool(const CSPADEntry&)>& selected);
    Entries takeAll();

    // The first entry whose match accepts the packet (no outer source), or null. The entry's
    // identifiers go to `traffic` when given.
    CSPADEntry* firstMatch(const CPacketFormat& packet, const std::vector<uint32_t>& hostAddresses,
                           std::string* traffic) const;

private:
    // An entry and its place in the list: places grow from front to back.
    struct Slot {
        int64_t place;
        CSPADEntry* entry;
    };
    using Bucket = std::vector<Slot>;
    struct Table {
        uint32_t mask;
        bool source;  // the bucket key comes from the source selector, else the destination
        std::unordered_map<uint32_t, Bucket> buckets;
    };
    struct Index {
        std::vector<Table> tables;
        Bucket aside;
        int64_t frontPlace = 0;  // place of the front entry
        int64_t backPlace = 0;   // place after the back entry

        Bucket& bucketFor(const CSPADEntry& entry);
        void add(CSPADEntry* entry, bool atFront);
    };

    // A fresh index of every entry when the list is long enough, else none.
    void rebuild();

    Entries entries_;
    std::unique_ptr<Index> index_;
};
