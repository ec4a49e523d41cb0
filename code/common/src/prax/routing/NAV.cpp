#include "routing/NAV.h"

#include "packet/PacketFormat.h"

#include <System/IpUtils.h>

#include <arpa/inet.h>
#include <fmt/format.h>

#include <ctime>
#include <mutex>
#include <stdexcept>

namespace {

constexpr char kPoolFailure[] = "[E] VIP: Address pool full or corrupt";
constexpr char kIncomplete[] = "Protocol is not complete.";

std::string dotted(uint32_t address) {
    return IpUtils::toString(address, ByteOrder::Network);
}

NNRR keyOf(const CPacketFormat* packet) {
    return {packet->ip.tunnelPeerAddr, packet->ip.tunnelPeerPort, packet->ip.srcAddr, 0};
}

uint32_t resolvedMode(uint32_t mode, const CPacketFormat* packet) {
    return mode == NAV::MODE_OWN_ADDRESS ? packet->ip.srcAddr : mode;
}

}  // namespace

NAV::NAV(NavLog& log, std::size_t peerLimit, Clock clock)
    : log_(log),
      peerLimit_(peerLimit == 0 ? 1 : peerLimit),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      pool_(std::make_unique<VirtualIPPool>(&log)) {}

std::string NAV::timestamp() const {
    const std::time_t now = std::chrono::system_clock::to_time_t(clock_());
    std::tm local{};
    localtime_r(&now, &local);
    char date[16] = {};
    char time[16] = {};
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return fmt::format("[{}-{}]", date, time);
}

uint32_t NAV::acquireLocked(uint32_t mode, const CPacketFormat* packet) {
    if (mode != MODE_POOL) {
        return resolvedMode(mode, packet);
    }
    uint32_t address = 0;
    if (!pool_->acquire_addr(address, packet->ip.tunnelPeerAddr, packet->ip.tunnelPeerPort, packet->ip.srcAddr,
                             packet->ip.srcPort, packet->ip.dstPort)) {
        if (ntohs(packet->ip.dstPort) != VirtualIPPool::KEEP_ALIVE_PORT) {
            log_.special(kPoolFailure);
        }
        throw std::runtime_error(kPoolFailure);
    }
    return address;
}

uint32_t NAV::acquireVirtualIP(uint32_t mode, const CPacketFormat* packet) {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return acquireLocked(mode, packet);
}

void NAV::releaseVip(uint32_t address) {
    std::shared_lock<std::shared_mutex> lock(lock_);
    pool_->release(address);
}

void NAV::releaseVirtualEntries(const Record& record) {
    const NavInfo& info = record->info;
    for (const uint32_t address : {info.VIP, info.SVIP}) {
        auto entry = address != 0 ? v_.find(address) : v_.end();
        if (entry != v_.end() && entry->second == record) {
            v_.erase(entry);
            if (address == info.VIP) {
                pool_->release(address);  // this record held it
            }
        }
    }
}

void NAV::evict(const Record& record) {
    auto key = nnr_.find(record->nnrKey);
    if (key != nnr_.end() && key->second == record) {
        nnr_.erase(key);
    }
    releaseVirtualEntries(record);
    log_.policies(NavLog::Level::Error, fmt::format("Navinfo table full: {} removed.", record->info.getString()));
}

void NAV::enforceLimits(const Record& keep) {
    // Every tree entry leads to a record of order_, and only the trees and order_ hold
    // records, so a record whose count is 1 has left both trees.
    while ((nnr_.size() >= peerLimit_ || v_.size() >= 2 * peerLimit_) && !order_.empty()) {
        Record oldest = std::move(order_.front());
        order_.pop_front();
        if (oldest == keep) {
            order_.push_back(std::move(oldest));
            if (order_.size() == 1) {
                break;
            }
            continue;
        }
        if (oldest.use_count() > 1) {
            evict(oldest);
        }
    }
    if (order_.size() > 4 * peerLimit_) {
        std::deque<Record> alive;
        for (Record& record : order_) {
            if (record.use_count() > 1) {
                alive.push_back(std::move(record));
            }
        }
        order_.swap(alive);
    }
}

NavInfo* NAV::updateVirtualIPNatInfo(const CPacketFormat* packet, const Record& record, uint32_t mode) {
    NavInfo& info = record->info;
    if (mode != MODE_POOL) {
        const uint32_t specific = resolvedMode(mode, packet);
        if (specific != info.SVIP) {
            // The old specific address no longer leads to this peer.
            auto old = info.SVIP != 0 ? v_.find(info.SVIP) : v_.end();
            if (old != v_.end() && old->second == record) {
                v_.erase(old);
            }
            info.SVIP = specific;
            if (specific != 0 && v_.find(specific) == v_.end()) {
                enforceLimits(record);
                v_.emplace(specific, record);
            }
        }
    } else if (info.VIP == 0) {
        throw std::runtime_error(kIncomplete);
    }
    return &info;
}

NAV::Record NAV::insertLocked(const CPacketFormat* packet, uint32_t address, uint32_t mode) {
    enforceLimits(nullptr);
    auto record = std::make_shared<Entry>();
    NavInfo& info = record->info;
    info.NIP = packet->ip.tunnelPeerAddr;
    info.NIPPort = packet->ip.tunnelPeerPort;
    info.RIP = packet->ip.srcAddr;
    info.UID = packet->ip.userId;
    info.PIP = packet->ip.patAddr;
    if (mode == MODE_POOL) {
        info.VIP = address;
    } else {
        info.SVIP = address;
    }
    record->nnrKey = NNRR::of(info);
    auto inserted = nnr_.emplace(record->nnrKey, record);
    if (!inserted.second) {
        ++faultNnr_;
        log_.special(fmt::format("\n{} [E] VIP: Duplicate NatIP [{}]", timestamp(), dotted(info.NIP)));
    }
    bool inV = false;
    if (address != 0) {
        auto entry = v_.emplace(address, record);
        inV = entry.second;
        if (!entry.second) {
            ++faultV_;
            entry.first->second->info.NIP = info.NIP;
            entry.first->second->info.NIPPort = info.NIPPort;
        }
    }
    if (inserted.second || inV) {
        order_.push_back(record);
    }
    return inserted.second ? record : inserted.first->second;
}

void NAV::insertNavInfo(const CPacketFormat* packet, uint32_t address, uint32_t mode) {
    std::unique_lock<std::shared_mutex> lock(lock_);
    insertLocked(packet, address, mode);
}

NAV::Record NAV::movedPeer(const CPacketFormat* packet, uint32_t mode) const {
    if (mode != MODE_POOL) {
        const uint32_t address = resolvedMode(mode, packet);
        auto moved = address != 0 ? v_.find(address) : v_.end();
        if (moved != v_.end() && nnr_.count(NNRR::of(moved->second->info)) != 0) {
            return moved->second;
        }
        return nullptr;
    }
    const uint32_t nip = packet->ip.tunnelPeerAddr;
    const uint32_t rip = packet->ip.srcAddr;
    for (auto it = nnr_.lower_bound({nip, 0, rip, 0}); it != nnr_.end() && it->first.NIP == nip && it->first.RIP == rip;
         ++it) {
        const Record& record = it->second;
        auto held = record->info.VIP != 0 ? v_.find(record->info.VIP) : v_.end();
        if (held != v_.end() && held->second == record) {
            return record;
        }
    }
    return nullptr;
}

NavInfo NAV::getNavInfo(const CPacketFormat* packet, uint32_t mode) {
    std::unique_lock<std::shared_mutex> lock(lock_);
    const NNRR key = keyOf(packet);
    auto known = nnr_.find(key);
    if (known != nnr_.end()) {
        const Record record = known->second;
        NavInfo* info = updateVirtualIPNatInfo(packet, record, mode);
        info->UID = packet->ip.userId;
        return *info;
    }

    if (const Record record = movedPeer(packet, mode)) {
        NavInfo& info = record->info;
        const uint32_t address = resolvedMode(mode, packet);
        log_.policies(NavLog::Level::Info,
                      fmt::format("Nat changes detected ({} FL) [{}:{}]->[{}:{}].",
                                  mode == MODE_OWN_ADDRESS ? "Not using" : "Specific", dotted(info.NIP),
                                  ntohs(info.NIPPort), dotted(packet->ip.tunnelPeerAddr),
                                  ntohs(packet->ip.tunnelPeerPort)));
        if (mode == MODE_POOL) {
            nnr_.erase(record->nnrKey);  // the pool address is this record's alone
        } else {
            for (auto it = nnr_.begin(); it != nnr_.end();) {
                const NavInfo& other = it->second->info;
                const bool sameAddress =
                    other.SVIP == address || (other.SVIP == MODE_OWN_ADDRESS && other.RIP == address);
                it = sameAddress || it->second == record ? nnr_.erase(it) : std::next(it);
            }
        }
        info.NIP = packet->ip.tunnelPeerAddr;
        info.NIPPort = packet->ip.tunnelPeerPort;
        info.UID = packet->ip.userId;
        record->nnrKey = key;
        nnr_[key] = record;
        log_.policies(NavLog::Level::Info, fmt::format("Final {}", info.getString()));
        return info;
    }

    enforceLimits(nullptr);
    const uint32_t given = acquireLocked(mode, packet);
    Record record = insertLocked(packet, given, mode);
    log_.policies(NavLog::Level::Info, fmt::format("{} [VIP: {}]", record->info.getString(), dotted(given)));
    return record->info;
}

std::optional<NavInfo> NAV::findVirtualNavInfo(uint32_t address) const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    auto it = v_.find(address);
    if (it == v_.end()) {
        return std::nullopt;
    }
    return it->second->info;
}

std::optional<NavInfo> NAV::findNnrInfo(const NNRR& key) const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    auto it = nnr_.find(key);
    if (it == nnr_.end()) {
        return std::nullopt;
    }
    return it->second->info;
}

std::string NAV::releaseSourceNav(const NavInfo& record) {
    v_.erase(record.VIP);
    return "DVIP:" + dotted(record.VIP) + " ";
}

std::string NAV::releaseDestinationNav(const NavInfo& record) {
    nnr_.erase(NNRR::of(record));
    return "NNR:{" + record.getNNR() + "} ";
}

std::string NAV::releaseSpecificNav(uint32_t address) {
    v_.erase(address);
    return "SVIP:" + dotted(address) + " ";
}

std::string NAV::removeEntryViaSVIP(uint32_t address) {
    auto it = v_.find(address);
    if (it == v_.end()) {
        return {};
    }
    const Record record = it->second;
    const std::string specific = releaseSpecificNav(address);
    const std::string source = releaseSourceNav(record->info);
    const std::string destination = releaseDestinationNav(record->info);
    return destination + source + specific;
}

std::string NAV::removeEntryViaDVIP(uint32_t address) {
    auto it = v_.find(address);
    if (it == v_.end()) {
        return {};
    }
    const Record record = it->second;
    const std::string source = releaseSourceNav(record->info);
    const std::string destination = releaseDestinationNav(record->info);
    return destination + source;
}

std::string NAV::removeEntryWithRelease(uint32_t address, uint32_t secondAddress) {
    std::string text = removeEntryViaDVIP(secondAddress);
    return text + removeEntryViaSVIP(address);
}

std::string NAV::removeEntry(bool release, uint32_t address, uint32_t secondAddress) {
    std::string text;
    {
        std::unique_lock<std::shared_mutex> lock(lock_);
        text = release ? removeEntryWithRelease(address, secondAddress) : releaseSpecificNav(address);
    }
    if (!text.empty()) {
        log_.policies(NavLog::Level::Info, fmt::format("Navinfo {} deleted.", text));
    } else {
        log_.policies(NavLog::Level::Info, fmt::format("Navinfo not found [{}].", release ? "T" : "F"));
    }
    return text;
}

std::string NAV::removeEntryFromNNR(uint32_t address) {
    std::string text;
    {
        std::unique_lock<std::shared_mutex> lock(lock_);
        for (auto it = nnr_.lower_bound(NNRR{address, 0, 0, 0}); it != nnr_.end() && it->first.NIP == address;) {
            const Record record = it->second;
            it = nnr_.erase(it);
            releaseVirtualEntries(record);
            text += "NNR:{" + record->info.getNNR() + "} ";
        }
    }
    if (!text.empty()) {
        log_.policies(NavLog::Level::Info, fmt::format("Navinfo {} deleted.", text));
    } else {
        log_.policies(NavLog::Level::Info, fmt::format("Navinfo not found [{}].", dotted(address)));
    }
    return text;
}

void NAV::clearTrees() {
    nnr_.clear();
    v_.clear();
    order_.clear();
}

void NAV::init() {
    std::unique_lock<std::shared_mutex> lock(lock_);
    clearTrees();
    faultNnr_ = 0;
    faultV_ = 0;
}

void NAV::destroy() {
    std::unique_lock<std::shared_mutex> lock(lock_);
    clearTrees();
}

void NAV::nav_free() {
    std::unique_lock<std::shared_mutex> lock(lock_);
    clearTrees();
    pool_ = std::make_unique<VirtualIPPool>(&log_);
}

std::size_t NAV::initVIPAssigner(uint32_t network, uint32_t mask) {
    std::size_t count = 0;
    {
        std::unique_lock<std::shared_mutex> lock(lock_);
        pool_ = std::make_unique<VirtualIPPool>(&log_);
        count = pool_->add_range(network, mask);
    }
    log_.policies(NavLog::Level::Info,
                  fmt::format("XANT VirtualIP-Mask: {} - {} [{}]", IpUtils::toString(network, ByteOrder::Host),
                              IpUtils::toString(mask, ByteOrder::Host), count));
    return count;
}

std::size_t NAV::getNNRTreeCount() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return nnr_.size();
}

std::size_t NAV::GetVTreeCount() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return v_.size();
}

void NAV::resetFaultCounter() {
    faultNnr_ = 0;
    faultV_ = 0;
}

uint64_t NAV::getVipUseCount() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return pool_->usedCount();
}

uint64_t NAV::getVipFreeCount() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return pool_->freeCount();
}
