// Process-wide packet-path error counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quilox {

class Statistics {
public:
    static Statistics& instance();
    static void release();

    void recordFragmentAttack() { ++fragment_; }
    void recordSmallMTU() { ++smallMtu_; }
    void recordAntiReplay() { ++antiReplay_; }
    void recordSpiNotFound() { ++spiNotFound_; }
    void recordInSpadNotFound() { ++inSpadNotFound_; }
    void recordOutSpadNotFound() { ++outSpadNotFound_; }
    // Raises the detail counter of the code, if it has one, then "DecFail".
    void recordDecapsulateFail(int code);
    void recordEncapsulateFail() { ++encFail_; }
    void recordInRejectPacket() { ++inReject_; }
    void recordOutRejectPacket() { ++outReject_; }
    void recordDiscardNonIPv4Packet() { ++discardNonIpv4_; }
    void recordNotSecurePacket() { ++notSecure_; }

    // "Label: value " for each non-zero counter, in the report order.
    std::string getAllLogTypesCounts() const;
    static void addLogTypeCountToResult(uint64_t count, const std::string& label, std::string& result);
    void resetStatistics();

private:
    using Counter = std::atomic<uint64_t>;
    Counter fragment_{0}, smallMtu_{0}, antiReplay_{0}, spiNotFound_{0}, inSpadNotFound_{0}, outSpadNotFound_{0};
    Counter decFail_{0}, df1_{0}, df2_{0}, df3_{0}, df4_{0}, df5_{0}, df6_{0}, df7_{0}, dfCheck_{0}, dfMatch_{0};
    Counter encFail_{0}, inReject_{0}, outReject_{0}, discardNonIpv4_{0}, notSecure_{0};
};

}  // namespace quilox
