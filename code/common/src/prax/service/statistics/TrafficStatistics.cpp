#include "service/statistics/TrafficStatistics.h"

#include "System/IpUtils.h"
#include "System/TimeUtility.h"

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>

#include <cmath>
#include <cstdio>

namespace quilox {
namespace {

std::string timeText(const std::chrono::system_clock::time_point& point) {
    const auto local = TimeUtility::convertTimeZone(point, TimeZone::Local);
    return TimeUtility::systemClockTimePointToString(local, "%m/%d %H:%M:%S", "");
}

}  // namespace

TrafficStatistics::~TrafficStatistics() {
    std::lock_guard<std::mutex> lock(mutex_);
    map_.clear();
}

void TrafficStatistics::updateUserTrafficInfo(uint16_t length, uint32_t userId, uint8_t, int direction) {
    if (status_ == 0) {
        return;
    }
    const auto relaxed = std::memory_order_relaxed;
    if (userId != 0) {
        (direction != 0 ? userSent_ : userReceived_).fetch_add(length, relaxed);
        (direction != 0 ? userPacketsSent_ : userPacketsReceived_).fetch_add(1, relaxed);
    } else {
        (direction != 0 ? productSent_ : productReceived_).fetch_add(length, relaxed);
        (direction != 0 ? productPacketsSent_ : productPacketsReceived_).fetch_add(1, relaxed);
    }
}

void TrafficStatistics::protocolStatistics(uint8_t protocol) {
    Total& counter = protocol == 6 ? tcp_ : protocol == 17 ? udp_ : protocol == 1 ? icmp_ : other_;
    counter.fetch_add(1, std::memory_order_relaxed);
}

uint64_t TrafficStatistics::protocolCount(uint8_t protocol) const {
    const Total& counter = protocol == 6 ? tcp_ : protocol == 17 ? udp_ : protocol == 1 ? icmp_ : other_;
    return counter.load();
}

std::optional<uint32_t> TrafficStatistics::deleteUserTrafficsInfo(uint32_t key, bool print) {
    Bandwidth record;
    int action = NotFound;
    std::optional<uint32_t> next;
    const auto found = map_.find(key);
    if (found != map_.end()) {
        record = found->second;
        const auto after = map_.erase(found);
        if (after != map_.end()) {
            next = after->first;
        }
        action = Delete;
    }
    if (print) {
        printUserRecordInfo(action, key, record);
    }
    return next;
}

std::optional<uint32_t> TrafficStatistics::deleteUserTrafficsInfo(uint32_t address, uint32_t secondAddress,
                                                                  bool print) {
    return deleteUserTrafficsInfo(secondAddress != 0 ? secondAddress : address, print);
}

void TrafficStatistics::insertUserTrafficsInfo(uint32_t key, const Bandwidth& record, bool print) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        map_[key] = record;
    }
    if (print) {
        printUserRecordInfo(Insert, key, record);
    }
}

void TrafficStatistics::testOfFunctionalityOfAllFunctions(uint64_t count) {
    insertBulkDataToMap(count, 0xAC100001u /* 172.16.0.1 */, 0x0A141E0Fu /* 10.20.30.15 */, 39380, true);
    updateDataOfMap(count);
    deleteDataOfMap();
    clearMap();
}

void TrafficStatistics::insertBulkDataToMap(uint64_t count, uint32_t address, uint32_t secondAddress, uint32_t port,
                                            bool withUser) {
    for (uint64_t i = 0; i < count; ++i) {
        const auto step = static_cast<uint32_t>(i);
        const uint32_t userId = withUser ? 15000 + step : 0;
        Bandwidth record;
        record.clientAddress = htonl(secondAddress + step);
        record.natAddress = record.clientAddress;
        record.natPort = static_cast<uint16_t>(port + step);
        record.userId = static_cast<int32_t>(userId);
        insertUserTrafficsInfo(htonl(address + step), record, true);
        updateUserTrafficInfo(static_cast<uint16_t>((i % 10) * 50), userId, 6, 0);
    }
}

void TrafficStatistics::updateDataOfMap(uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        updateUserTrafficInfo(static_cast<uint16_t>((i % 10) * 500), 15000 + static_cast<uint32_t>(i), 6,
                              static_cast<int>(i % 2));
    }
}

void TrafficStatistics::deleteDataOfMap() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!map_.empty()) {
        deleteUserTrafficsInfo(map_.begin()->first, true);
    }
}

void TrafficStatistics::clearMap() {
    deleteAllUsersTrafficInfo();
}

void TrafficStatistics::deleteAllUsersTrafficInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    map_.clear();
    resetStatisticsUnlocked();
}

void TrafficStatistics::resetStatistics() {
    resetStatisticsUnlocked();
}

std::string TrafficStatistics::totalsText() const {
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer,
                  " [Product R:%s S:%s CR:%-10llu CS:%-10llu][User R:%s S:%s  CR:%-10llu CS:%-10llu TCP:%-10llu "
                  "UDP:%-10llu ICMP:%-10llu Unknown:%-10llu]",
                  readable_bytes(productReceived_).c_str(), readable_bytes(productSent_).c_str(),
                  static_cast<unsigned long long>(productPacketsReceived_.load()),
                  static_cast<unsigned long long>(productPacketsSent_.load()),
                  readable_bytes(userReceived_).c_str(), readable_bytes(userSent_).c_str(),
                  static_cast<unsigned long long>(userPacketsReceived_.load()),
                  static_cast<unsigned long long>(userPacketsSent_.load()),
                  static_cast<unsigned long long>(tcp_.load()), static_cast<unsigned long long>(udp_.load()),
                  static_cast<unsigned long long>(icmp_.load()), static_cast<unsigned long long>(other_.load()));
    return buffer;
}

void TrafficStatistics::resetStatisticsUnlocked() {
    if (auto logger = spdlog::get("status")) {
        logger->info("UserInfo-Statistics {}", totalsText());
    }
    Total* all[] = {&productSent_, &productReceived_, &userSent_, &userReceived_,
                    &productPacketsSent_, &productPacketsReceived_, &userPacketsSent_, &userPacketsReceived_,
                    &tcp_, &udp_, &icmp_, &other_};
    for (Total* total : all) {
        total->store(0);
    }
}

std::string TrafficStatistics::recordLine(int action, uint32_t key, const Bandwidth& record) {
    if (action != Insert && action != Delete) {
        return {};
    }
    const bool balanced = (record.sendCount == 0) == (record.receiveCount == 0);
    return fmt::format(
        "UserInfo-{} VIP:{} [NAT:{}:{} CIP:{} UID:{} SVIP:{} PAT:{}] [S:{} R:{}][CS:{} CR:{}][BS S:{} R:{}] "
        "[P S:{} R:{}] BS:[{}]",
        action == Insert ? "Insert" : "Delete", IpUtils::toString(key, ByteOrder::Network),
        IpUtils::toString(record.natAddress, ByteOrder::Network), record.natPort,
        IpUtils::toString(record.clientAddress, ByteOrder::Network), record.userId,
        IpUtils::toString(record.serverVirtualAddress, ByteOrder::Network),
        IpUtils::toString(record.patAddress, ByteOrder::Network), readable_bytes(record.bytesSent),
        readable_bytes(record.bytesReceived), record.sendCount, record.receiveCount, timeText(record.firstSend),
        timeText(record.firstReceive), timeText(record.lastSend), timeText(record.lastReceive),
        balanced ? "T" : "F");
}

void TrafficStatistics::printUserRecordInfo(int action, uint32_t key, const Bandwidth& record) const {
    const std::string line = recordLine(action, key, record);
    if (line.empty()) {
        return;
    }
    if (auto logger = spdlog::get("policies")) {
        logger->info(line);
    }
}

std::size_t TrafficStatistics::getTrafficMapSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_.size();
}

#define QUILOX_TOTAL_GETTER(name, field)              \
    uint64_t TrafficStatistics::name() const {        \
        std::lock_guard<std::mutex> lock(mutex_);     \
        return field.load();                          \
    }
QUILOX_TOTAL_GETTER(getSumOfProductRecieve, productReceived_)
QUILOX_TOTAL_GETTER(getSumOfProductSend, productSent_)
QUILOX_TOTAL_GETTER(getSumOfUsersTrafficRecieve, userReceived_)
QUILOX_TOTAL_GETTER(getSumOfUsersTrafficSend, userSent_)
QUILOX_TOTAL_GETTER(getSumOfProductPacketsCountRecieve, productPacketsReceived_)
QUILOX_TOTAL_GETTER(getSumOfProductPacketsCountSend, productPacketsSent_)
QUILOX_TOTAL_GETTER(getSumOfUsersTrafficPacketsCountRecieve, userPacketsReceived_)
QUILOX_TOTAL_GETTER(getSumOfUsersTrafficPacketsCountSend, userPacketsSent_)
#undef QUILOX_TOTAL_GETTER

bool TrafficStatistics::isMapEmpty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_.empty();
}

TrafficStatistics::Map TrafficStatistics::getMapContents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_;
}

std::string TrafficStatistics::readable_bytes(uint64_t bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    double value = static_cast<double>(bytes);
    int step = 0;
    while (value >= 1024 && step < 8) {
        value *= 1.0 / 1024;
        ++step;
    }
    char buffer[32];
    if (value == std::floor(value)) {
        std::snprintf(buffer, sizeof buffer, "%d%s", static_cast<int>(value), units[step]);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f%s", value, units[step]);
    }
    return buffer;
}

}  // namespace quilox
