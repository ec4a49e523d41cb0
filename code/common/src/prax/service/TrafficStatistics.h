// Traffic totals of the service and the per-user traffic records.
#pragma once

#include "Bandwidth.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quilox {

class TrafficStatistics {
public:
    using Map = std::unordered_map<uint32_t, Bandwidth>;
    enum RecordAction : int { Insert = 0, Delete = 2, NotFound = 3 };

    TrafficStatistics() = default;
    ~TrafficStatistics();

    // Counts one packet in the totals: user traffic has a non-zero user id, "sent" a
    // non-zero direction. Nothing while the status is off.
    void updateUserTrafficInfo(uint16_t length, uint32_t userId, uint8_t protocol, int direction);
    void protocolStatistics(uint8_t protocol);
    // Erases the record of the key; with print, writes its line to "policies". The key of
    // the record that followed, or none when nothing was erased or it was the last.
    std::optional<uint32_t> deleteUserTrafficsInfo(uint32_t key, bool print);
    // Keyed by the second address when it is non-zero, else by the address.
    std::optional<uint32_t> deleteUserTrafficsInfo(uint32_t address, uint32_t secondAddress, bool print);
    void deleteAllUsersTrafficInfo();
    // Writes the totals line to "status" and zeroes the totals and protocol counters.
    void resetStatistics();
    // The record line; empty for actions other than Insert and Delete.
    static std::string recordLine(int action, uint32_t key, const Bandwidth& record);
    void printUserRecordInfo(int action, uint32_t key, const Bandwidth& record) const;
    // The totals text of the status log line.
    std::string totalsText() const;
    std::size_t getTrafficMapSize() const;
    // Adds a record; used when a user's traffic is first seen. Writes its "Insert" line.
    void insertUserTrafficsInfo(uint32_t key, const Bandwidth& record, bool print);

    uint64_t getSumOfProductRecieve() const;
    uint64_t getSumOfProductSend() const;
    uint64_t getSumOfUsersTrafficRecieve() const;
    uint64_t getSumOfUsersTrafficSend() const;
    uint64_t getSumOfProductPacketsCountRecieve() const;
    uint64_t getSumOfProductPacketsCountSend() const;
    uint64_t getSumOfUsersTrafficPacketsCountRecieve() const;
    uint64_t getSumOfUsersTrafficPacketsCountSend() const;
    uint64_t protocolCount(uint8_t protocol) const;
    void sendTrafficsToServices() {}
    bool isMapEmpty() const;
    Map getMapContents() const;
    void setStatus(bool on) { status_ = on ? 1 : 0; }
    bool getStatus() const { return status_ != 0; }
    uint64_t getFaultUIDTrafficCount() const { return faultUid_; }
    uint64_t getFaultNATInfoTrafficCount() const { return faultNat_; }
    void resetFaultCounter() { faultUid_ = 0; faultNat_ = 0; }
    void stop() {}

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
