// Traffic totals of the service and the per-user traffic records.
#pragma once

#include "service/statistics/Bandwidth.h"
#include "service/statistics/ITrafficStatistics.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quilox {

class TrafficStatistics final : public ITrafficStatistics {
public:
    enum RecordAction : int { Insert = 0, Delete = 2, NotFound = 3 };

    TrafficStatistics() = default;
    ~TrafficStatistics() override;

    void updateUserTrafficInfo(uint16_t length, uint32_t userId, uint8_t protocol, int direction) override;
    void protocolStatistics(uint8_t protocol) override;
    std::optional<uint32_t> deleteUserTrafficsInfo(uint32_t key, bool print) override;
    std::optional<uint32_t> deleteUserTrafficsInfo(uint32_t address, uint32_t secondAddress, bool print) override;
    void deleteAllUsersTrafficInfo() override;
    void resetStatistics() override;
    // insertBulkDataToMap from 172.16.0.1, 10.20.30.15 and port 39380 with users,
    // updateDataOfMap, deleteDataOfMap and clearMap, each over `count`.
    void testOfFunctionalityOfAllFunctions(uint64_t count) override;
    void printUserRecordInfo(int action, uint32_t key, const Bandwidth& record) const override;
    std::size_t getTrafficMapSize() const override;
    uint64_t getSumOfProductRecieve() const override;
    uint64_t getSumOfProductSend() const override;
    uint64_t getSumOfUsersTrafficRecieve() const override;
    uint64_t getSumOfUsersTrafficSend() const override;
    uint64_t getSumOfProductPacketsCountRecieve() const override;
    uint64_t getSumOfProductPacketsCountSend() const override;
    uint64_t getSumOfUsersTrafficPacketsCountRecieve() const override;
    uint64_t getSumOfUsersTrafficPacketsCountSend() const override;
    void sendTrafficsToServices() override {}
    // Record i: key address + i, client address second + i, NAT port port + i, user id
    // 15000 + i (0 without users), its "Insert" line; then its traffic, received, TCP,
    // (i mod 10) x 50 bytes.
    void insertBulkDataToMap(uint64_t count, uint32_t address, uint32_t secondAddress, uint32_t port,
                             bool withUser) override;
    bool isMapEmpty() const override;
    Map getMapContents() const override;
    void setStatus(bool on) override { status_ = on ? 1 : 0; }
    bool getStatus() const override { return status_ != 0; }
    uint64_t getFaultUIDTrafficCount() const override { return faultUid_; }
    uint64_t getFaultNATInfoTrafficCount() const override { return faultNat_; }
    void resetFaultCounter() override { faultUid_ = 0; faultNat_ = 0; }
    void stop() override {}

    // Self-test: `count` packets of users 15000 + i, (i mod 10) x 500 bytes, TCP, sent for
    // odd i and received for even i.
    void updateDataOfMap(uint64_t count);
    // Deletes every record, writing its line.
    void deleteDataOfMap();
    // deleteAllUsersTrafficInfo.
    void clearMap();

    // The record line; empty for actions other than Insert and Delete.
    static std::string recordLine(int action, uint32_t key, const Bandwidth& record);
    // The totals text of the status log line.
    std::string totalsText() const;
    // Adds a record and, with print, writes its "Insert" line.
    void insertUserTrafficsInfo(uint32_t key, const Bandwidth& record, bool print);
    uint64_t protocolCount(uint8_t protocol) const;

    // "512B", "1KB", "1.5KB", ... up to "YB".
    static std::string readable_bytes(uint64_t bytes);

private:
    using Total = std::atomic<uint64_t>;
    void resetStatisticsUnlocked();

    Map map_;
    std::atomic<uint8_t> status_{1};
    Total productSent_{0}, productReceived_{0}, userSent_{0}, userReceived_{0};
    Total productPacketsSent_{0}, productPacketsReceived_{0}, userPacketsSent_{0}, userPacketsReceived_{0};
    Total faultUid_{0}, faultNat_{0};
    Total tcp_{0}, udp_{0}, icmp_{0}, other_{0};
    mutable std::mutex mutex_;
};

}  // namespace quilox
