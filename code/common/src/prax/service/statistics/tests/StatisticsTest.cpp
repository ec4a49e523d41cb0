#include "service/statistics/Statistics.h"
#include "service/statistics/TrafficStatistics.h"

#include "packet/PraxError.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>

#include <memory>
#include <sstream>

namespace {

TEST(Statistics, CounterTextFollowsTheFixedOrderAndSkipsZeros) {
    quilox::Statistics::release();
    quilox::Statistics& stats = quilox::Statistics::instance();
    EXPECT_EQ(stats.getAllLogTypesCounts(), "");
    for (int i = 0; i < 3; ++i) {
        stats.recordNotSecurePacket();
    }
    EXPECT_EQ(stats.getAllLogTypesCounts(), "NotSecure: 3 ");
    stats.recordDiscardNonIPv4Packet();
    stats.recordAntiReplay();
    stats.recordFragmentAttack();
    stats.recordOutRejectPacket();
    stats.recordInSpadNotFound();
    EXPECT_EQ(stats.getAllLogTypesCounts(),
              "AntiReplay: 1 Fragment: 1 InSpadNotFound: 1 NotSecure: 3 OutReject: 1 DiscardNonIPv4: 1 ");
    stats.resetStatistics();
    EXPECT_EQ(stats.getAllLogTypesCounts(), "");
    quilox::Statistics::release();
    EXPECT_EQ(quilox::Statistics::instance().getAllLogTypesCounts(), "");
}

TEST(Statistics, DecapsulationCodesRaiseTheirDetailCounter) {
    struct Case {
        int code;
        const char* text;
    } const cases[] = {
        {PRAX_INVALID_PAYLOAD_TYPE, "DecFail: 1 DF1: 1 "},
        {PRAX_INTEGRITY_ERR, "DecFail: 1 DF2: 1 "},
        {PRAX_BUFFER_NOT_ENOUGH, "DecFail: 1 DF3: 1 "},
        {PRAX_INVALID_NEXT_HEADER, "DecFail: 1 DF4: 1 "},
        {PRAX_INVALID_PAD_LEN, "DecFail: 1 DF5: 1 "},
        {PRAX_INVALID_PAD_BYTE_CONTENT, "DecFail: 1 DF6: 1 "},
        {PRAX_DECRYPT_ERR, "DecFail: 1 DF7: 1 "},
        {PRAX_DECAPSULATED_CHECKAND_FILL_FAIL, "DecFail: 1 DFCheck: 1 "},
        {PRAX_DECAPSULATED_MATCH_FAIL, "DecFail: 1 DFMatch: 1 "},
        {16, "DecFail: 1 "},
    };
    for (const Case& item : cases) {
        quilox::Statistics stats;
        stats.recordDecapsulateFail(item.code);
        EXPECT_EQ(stats.getAllLogTypesCounts(), item.text) << item.code;
    }
}

TEST(TrafficStatistics, ReadableBytes) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } const cases[] = {
        {0, "0B"},           {512, "512B"},         {1023, "1023B"},        {1024, "1KB"},
        {1536, "1.5KB"},     {1048576, "1MB"},      {1572864, "1.5MB"},     {1ull << 30, "1GB"},
        {1ull << 60, "1EB"}, {~0ull, "16EB"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(quilox::TrafficStatistics::readable_bytes(item.bytes), item.text) << item.bytes;
        EXPECT_LE(quilox::TrafficStatistics::readable_bytes(item.bytes).size(), 9u);
    }
}

TEST(TrafficStatistics, TotalsSplitByUserAndDirection) {
    quilox::TrafficStatistics stats;
    stats.updateUserTrafficInfo(100, 0, 6, 1);
    stats.updateUserTrafficInfo(200, 0, 6, 0);
    stats.updateUserTrafficInfo(300, 7, 17, 1);
    stats.updateUserTrafficInfo(400, 7, 17, 0);
    stats.updateUserTrafficInfo(400, 7, 17, 0);
    EXPECT_EQ(stats.getSumOfProductSend(), 100u);
    EXPECT_EQ(stats.getSumOfProductRecieve(), 200u);
    EXPECT_EQ(stats.getSumOfUsersTrafficSend(), 300u);
    EXPECT_EQ(stats.getSumOfUsersTrafficRecieve(), 800u);
    EXPECT_EQ(stats.getSumOfProductPacketsCountSend(), 1u);
    EXPECT_EQ(stats.getSumOfProductPacketsCountRecieve(), 1u);
    EXPECT_EQ(stats.getSumOfUsersTrafficPacketsCountSend(), 1u);
    EXPECT_EQ(stats.getSumOfUsersTrafficPacketsCountRecieve(), 2u);

    stats.setStatus(false);
    stats.updateUserTrafficInfo(100, 0, 6, 1);
    stats.protocolStatistics(6);
    stats.protocolStatistics(1);
    stats.protocolStatistics(99);
    EXPECT_EQ(stats.getSumOfProductSend(), 100u);
    EXPECT_EQ(stats.protocolCount(6), 1u);
    EXPECT_EQ(stats.protocolCount(1), 1u);
    EXPECT_EQ(stats.protocolCount(50), 1u);
    EXPECT_EQ(stats.totalsText(),
              " [Product R:200B S:100B CR:1          CS:1         ][User R:800B S:300B  CR:2          CS:1          "
              "TCP:1          UDP:0          ICMP:1          Unknown:1         ]");
}

TEST(TrafficStatistics, ResetKeepsFaultCountersAndRecords) {
    quilox::TrafficStatistics stats;
    const uint32_t key = inet_addr("10.252.0.5");
    stats.insertUserTrafficsInfo(key, quilox::Bandwidth{}, false);
    stats.updateUserTrafficInfo(100, 1, 6, 1);
    stats.resetStatistics();
    EXPECT_EQ(stats.getSumOfUsersTrafficSend(), 0u);
    EXPECT_EQ(stats.getTrafficMapSize(), 1u);
    stats.deleteAllUsersTrafficInfo();
    EXPECT_TRUE(stats.isMapEmpty());
}

TEST(TrafficStatistics, DeletingPicksTheKeyAndReportsWhatWasErased) {
    quilox::TrafficStatistics stats;
    const uint32_t first = inet_addr("10.252.0.5");
    const uint32_t second = inet_addr("10.252.0.6");
    stats.insertUserTrafficsInfo(first, quilox::Bandwidth{}, false);
    stats.insertUserTrafficsInfo(second, quilox::Bandwidth{}, false);
    EXPECT_FALSE(stats.deleteUserTrafficsInfo(inet_addr("1.2.3.4"), true).has_value());
    EXPECT_EQ(stats.getTrafficMapSize(), 2u);
    stats.deleteUserTrafficsInfo(inet_addr("9.9.9.9"), second, true);  // by the second address
    EXPECT_EQ(stats.getMapContents().count(second), 0u);
    stats.deleteUserTrafficsInfo(first, 0, true);  // by the address
    EXPECT_TRUE(stats.isMapEmpty());
}

TEST(TrafficStatistics, RecordLine) {
    quilox::Bandwidth record;
    record.natAddress = inet_addr("192.168.1.2");
    record.natPort = 4500;
    record.clientAddress = inet_addr("10.0.0.9");
    record.userId = 42;
    record.bytesSent = 1536;
    record.sendCount = 3;
    const std::string line = quilox::TrafficStatistics::recordLine(2, inet_addr("10.252.0.5"), record);
    EXPECT_EQ(line.rfind("UserInfo-Delete VIP:10.252.0.5 [NAT:192.168.1.2:4500 CIP:10.0.0.9 UID:42 SVIP:0.0.0.0 "
                         "PAT:0.0.0.0] [S:1.5KB R:0B][CS:3 CR:0][BS S:",
                         0),
              0u)
        << line;
    EXPECT_EQ(line.substr(line.size() - 6), "BS:[F]");
    record.receiveCount = 1;
    EXPECT_EQ(quilox::TrafficStatistics::recordLine(0, 0, record).substr(0, 16), "UserInfo-Insert ");
    EXPECT_EQ(quilox::TrafficStatistics::recordLine(0, 0, record).substr(
                  quilox::TrafficStatistics::recordLine(0, 0, record).size() - 6),
              "BS:[T]");
    EXPECT_EQ(quilox::TrafficStatistics::recordLine(3, 0, record), "");
}

// A logger of the given name writing bare messages into a string, for the test's life.
class CapturedLogger {
public:
    explicit CapturedLogger(const std::string& name) : name_(name) {
        auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::ostream_sink_mt>(text_));
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::info);
        spdlog::register_logger(logger);
    }
    ~CapturedLogger() { spdlog::drop(name_); }
    std::string text() const { return text_.str(); }

private:
    std::string name_;
    std::ostringstream text_;
};

TEST(TrafficStatistics, TheSelfTestInsertsCountsAndDeletesItsUsers) {
    CapturedLogger policies("policies");
    CapturedLogger status("status");
    quilox::TrafficStatistics stats;
    quilox::ITrafficStatistics& any = stats;
    any.testOfFunctionalityOfAllFunctions(12);

    const std::string lines = policies.text();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const std::string record = "VIP:172.16.0." + std::to_string(1 + i) + " [NAT:10.20.30." + std::to_string(15 + i) +
                                   ":" + std::to_string(39380 + i) + " CIP:10.20.30." + std::to_string(15 + i) +
                                   " UID:" + std::to_string(15000 + i) + " ";
        EXPECT_NE(lines.find("UserInfo-Insert " + record), std::string::npos) << lines;
        EXPECT_NE(lines.find("UserInfo-Delete " + record), std::string::npos) << lines;
    }
    // Received: (i mod 10) x 50 bytes for each record, then (i mod 10) x 500 for even i;
    // sent: (i mod 10) x 500 for odd i. All of it user traffic.
    EXPECT_EQ(status.text(),
              "UserInfo-Statistics  [Product R:0B S:0B CR:0          CS:0         ][User R:12.0KB S:12.7KB  "
              "CR:18         CS:6          TCP:0          UDP:0          ICMP:0          Unknown:0         ]\n");
    EXPECT_TRUE(stats.isMapEmpty());
    EXPECT_EQ(stats.getSumOfUsersTrafficRecieve(), 0u);
}

TEST(TrafficStatistics, BulkRecordsWithoutUsersCountAsTheServicesOwnTraffic) {
    quilox::TrafficStatistics stats;
    stats.insertBulkDataToMap(3, 0x0A000001u, 0x0A010001u, 65535, false);
    const quilox::ITrafficStatistics::Map records = stats.getMapContents();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at(htonl(0x0A000003u)).clientAddress, htonl(0x0A010003u));
    EXPECT_EQ(records.at(htonl(0x0A000003u)).natPort, 1);  // the port wraps at 65,536
    EXPECT_EQ(records.at(htonl(0x0A000002u)).userId, 0);
    EXPECT_EQ(stats.getSumOfProductRecieve(), 150u);  // 0 + 50 + 100
    EXPECT_EQ(stats.getSumOfProductPacketsCountRecieve(), 3u);
    EXPECT_EQ(stats.getSumOfUsersTrafficRecieve(), 0u);
    stats.deleteDataOfMap();
    EXPECT_TRUE(stats.isMapEmpty());
    EXPECT_EQ(stats.getSumOfProductRecieve(), 150u);  // deleting records keeps the totals
    stats.clearMap();
    EXPECT_EQ(stats.getSumOfProductRecieve(), 0u);
}

}  // namespace
