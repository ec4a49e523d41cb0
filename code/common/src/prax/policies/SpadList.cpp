/*
 * Keeps policy entries in order and finds the first one that accepts a packet. entries_ owns the
 * entries, while index_ holds plain pointers to them, grouped by masked address and numbered by
 * place. Adding an entry extends the index if there is one; removing entries builds it afresh.
 * firstMatch merges the few buckets a packet can fall in by place, and entry->match has the last
 * word on each candidate.
 */
#include "policies/SpadList.h"

#include <algorithm>
#include <array>

namespace {

enum class Side { None, Source, Destination };

// A selector the index can key on: an address and a mask that is not 0 (which takes any
// address). Ranges and the host's addresses are tested by the entry alone.
bool keyable(uint32_t address, uint32_t mask, uint8_t range) {
    return range != 1 && address != SPAD_ADDRESS_ME && mask != 0;
}

// Picks the selector an entry is filed under, or None when it must go aside. An entry is filed
// once, so lookup meets it at most once.
Side sideOf(const CSPADEntry& entry) {
    const bool source = keyable(entry.srcAddr, entry.srcMask, entry.srcRange);
    const bool destination = keyable(entry.dstAddr, entry.dstMask, entry.dstRange);
    if (isMappedSpadType(entry.type)) {
        // The entries under one address of a map share that selector; the other one tells
        // them apart.
        if ((entry.type & 4u) != 0) {
            // A mapped entry whose telling selector cannot be keyed goes aside, even if the shared
            // one could be: a shared key would put the whole map in one bucket.
            return source ? Side::Source : Side::None;
        }
        return destination ? Side::Destination : Side::None;
    }
    if (source && destination) {
        // The mask with more bits set splits entries more finely. A /24 source beats a /16
        // destination, 24 to 16; on a tie the destination wins.
        return __builtin_popcount(entry.srcMask) > __builtin_popcount(entry.dstMask) ? Side::Source
                                                                                     : Side::Destination;
    }
    return source ? Side::Source : destination ? Side::Destination : Side::None;
}

}  // namespace

SpadList::Bucket& SpadList::Index::bucketFor(const CSPADEntry& entry) {
    const Side side = sideOf(entry);
    if (side == Side::None) {
        return aside;
    }
    const bool source = side == Side::Source;
    const uint32_t mask = source ? entry.srcMask : entry.dstMask;
    const uint32_t address = source ? entry.srcAddr : entry.dstAddr;
    auto table = std::find_if(tables.begin(), tables.end(),
                              [&](const Table& t) { return t.mask == mask && t.source == source; });
    if (table == tables.end()) {
        // Once the tables are full, an entry with a new pair of mask and side goes aside. It is
        // still found, since each indexed lookup goes through those too, just at a higher cost.
        if (tables.size() == kMaxTables) {
            return aside;
        }
        tables.push_back(Table{mask, source, {}});
        table = tables.end() - 1;
    }
    return table->buckets[address & mask];
}

// Places run down from -1 at the front and up from 0 at the back, so no entry is ever renumbered.
// After nine entries at 0 to 8, a push_front gets -1 and a push_back gets 9. Each bucket thus
// stays sorted by place.
void SpadList::Index::add(CSPADEntry* entry, bool atFront) {
    Bucket& bucket = bucketFor(*entry);
    if (atFront) {
        bucket.insert(bucket.begin(), Slot{--frontPlace, entry});
    } else {
        bucket.push_back(Slot{backPlace++, entry});
    }
}

void SpadList::rebuild() {
    index_.reset();
    if (entries_.size() <= kScanUpTo) {
        return;
    }
    index_ = std::make_unique<Index>();
    for (const auto& entry : entries_) {
        index_->add(entry.get(), false);
    }
}

void SpadList::push_back(std::unique_ptr<CSPADEntry> entry) {
    // The raw pointer is taken before the move. It stays valid when the vector grows, because only
    // the unique_ptr moves, not the entry.
    CSPADEntry* added = entry.get();
    entries_.push_back(std::move(entry));
    if (index_) {
        index_->add(added, false);
    } else {
        // Does nothing lasting until the ninth entry arrives, which creates the index for the
        // whole list.
        rebuild();
    }
}

void SpadList::push_front(std::unique_ptr<CSPADEntry> entry) {
    CSPADEntry* added = entry.get();
    entries_.insert(entries_.begin(), std::move(entry));
    if (index_) {
        index_->add(added, true);
    } else {
        rebuild();
    }
}

SpadList::Entries SpadList::takeIf(const std::function<bool(const CSPADEntry&)>& selected) {
    Entries taken;
    Entries kept;
    for (auto& entry : entries_) {
        (selected(*entry) ? taken : kept).push_back(std::move(entry));
    }
    entries_ = std::move(kept);
    // The old index still points to the entries taken out, so it must be replaced before the
    // caller can free them. A list that has shrunk to eight or fewer goes back to scanning.
    rebuild();
    return taken;
}

SpadList::Entries SpadList::takeAll() {
    Entries all = std::move(entries_);
    entries_.clear();
    rebuild();
    return all;
}

CSPADEntry* SpadList::firstMatch(const CPacketFormat& packet, const std::vector<uint32_t>& hostAddresses,
                                 std::string* traffic) const {
    if (!index_) {
        for (const auto& entry : entries_) {
            if (entry->match(traffic, packet, 0, hostAddresses)) {
                return entry.get();
            }
        }
        return nullptr;
    }
    // The packet's bucket of each table and the entries aside, each in list order; the
    // candidate with the lowest place is tried next.
    struct Cursor {
        const Slot* at;
        const Slot* end;
    };
    // One cursor for each possible table plus one for the entries aside, so count cannot pass the
    // end.
    std::array<Cursor, kMaxTables + 1> cursors;
    std::size_t count = 0;
    for (const Table& table : index_->tables) {
        const uint32_t address = table.source ? packet.ip.srcAddr : packet.ip.dstAddr;
        const auto found = table.buckets.find(address & table.mask);
        if (found != table.buckets.end() && !found->second.empty()) {
            cursors[count++] = {found->second.data(), found->second.data() + found->second.size()};
        }
    }
    const Bucket& aside = index_->aside;
    if (!aside.empty()) {
        cursors[count++] = {aside.data(), aside.data() + aside.size()};
    }
    while (count > 0) {
        std::size_t next = 0;
        for (std::size_t i = 1; i < count; ++i) {
            if (cursors[i].at->place < cursors[next].at->place) {
                next = i;
            }
        }
        CSPADEntry* entry = cursors[next].at->entry;
        // Sharing a bucket proves only that one selector fits; the ports, protocol and other side
        // are still to be tested.
        if (entry->match(traffic, packet, 0, hostAddresses)) {
            return entry;
        }
        // A used-up cursor is overwritten by the last one. Their order is free to change because
        // each round searches for the lowest place: buckets with places 2, 7 and 4 are tried as 2,
        // 4, 7.
        if (++cursors[next].at == cursors[next].end) {
            cursors[next] = cursors[--count];
        }
    }
    return nullptr;
}
