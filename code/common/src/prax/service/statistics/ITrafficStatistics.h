// The traffic statistics of the tunnel service as the packet path, the policy lists and the
// service object use them: totals by user and direction, protocol counts, per-user records.
#pragma once

#include "service/statistics/Bandwidth.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace quilox {

class ITrafficStatistics {
public:
    using Map = std::unordered_map<uint32_t, Bandwidth>;

    virtual ~ITrafficStatistics() = default;

    // One packet in the totals (user traffic has a non-zero user id, "sent" a non-zero
    // direction); nothing while the status is off.
    virtual void updateUserTrafficInfo(uint16_t length, uint32_t userId, uint8_t protocol, int direction) = 0;
    // TCP, UDP, ICMP or other, whatever the status.
    virtual void protocolStatistics(uint8_t protocol) = 0;
    // Erases the record of the key; with print, writes its line. The key of the record that
    // followed, or none.
    virtual std::optional<uint32_t> deleteUserTrafficsInfo(uint32_t key, bool print) = 0;
    // Keyed by the second address when it is non-zero, else by the address.
    virtual std::optional<uint32_t> deleteUserTrafficsInfo(uint32_t address, uint32_t secondAddress,
                                                           bool print) = 0;
    virtual void deleteAllUsersTrafficInfo() = 0;
    // Writes the totals line and zeroes the totals and protocol counters.
    virtual void resetStatistics() = 0;
    // Self-test over `count` made-up users: records inserted, traffic counted, all deleted.
    virtual void testOfFunctionalityOfAllFunctions(uint64_t count) = 0;
    virtual void printUserRecordInfo(int action, uint32_t key, const Bandwidth& record) const = 0;
    virtual std::size_t getTrafficMapSize() const = 0;
    virtual uint64_t getSumOfProductRecieve() const = 0;
    virtual uint64_t getSumOfProductSend() const = 0;
    virtual uint64_t getSumOfUsersTrafficRecieve() const = 0;
    virtual uint64_t getSumOfUsersTrafficSend() const = 0;
    virtual uint64_t getSumOfProductPacketsCountRecieve() const = 0;
    virtual uint64_t getSumOfProductPacketsCountSend() const = 0;
    virtual uint64_t getSumOfUsersTrafficPacketsCountRecieve() const = 0;
    virtual uint64_t getSumOfUsersTrafficPacketsCountSend() const = 0;
    // Nothing is sent anywhere: the figures stay in the logs.
    virtual void sendTrafficsToServices() = 0;
    // Self-test: `count` records from the given addresses and port (host order, each one up
    // per record), each with its traffic counted.
    virtual void insertBulkDataToMap(uint64_t count, uint32_t address, uint32_t secondAddress, uint32_t port,
                                     bool withUser) = 0;
    virtual bool isMapEmpty() const = 0;
    virtual Map getMapContents() const = 0;
    virtual void setStatus(bool on) = 0;
    virtual bool getStatus() const = 0;
    virtual uint64_t getFaultUIDTrafficCount() const = 0;
    virtual uint64_t getFaultNATInfoTrafficCount() const = 0;
    virtual void resetFaultCounter() = 0;
    // Nothing runs on its own, so nothing is stopped.
    virtual void stop() = 0;
};

}  // namespace quilox
