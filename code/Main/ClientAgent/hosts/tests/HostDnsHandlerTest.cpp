#include "client_agent.pb.h"
#include "hosts/HostDnsHandler.h"
#include "hosts/HostDnsRequests.h"
#include "testing/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quilox {
namespace {

using testing::readText;
using testing::writeText;

const std::string MACHINE = "127.0.0.1\tlocalhost\n# printers\n192.0.2.7 printer.example printer\n\n";
const std::string BEGIN = "# Begin of VPN Service List \n";
const std::string END = "# End of VPN Service List \n";

class HostDnsHandlerTest : public ::testing::Test {
protected:
    HostDnsHandlerTest() : file_(scratch_.file("hosts"), scratch_.file("hostsBackup")), handler_(store_, file_) {
        writeText(file_.hostsFilePath(), MACHINE);
        ::chmod(file_.hostsFilePath().c_str(), 0640);
    }

    client_agent_messages::setDnsRequest request(std::uint32_t zone,
                                                 std::vector<std::pair<std::string, std::string>> records) {
        client_agent_messages::setDnsRequest message;
        message.set_zone_number(zone);
        for (const auto& [name, ip] : records) {
            auto* record = message.add_dns_records();
            record->set_name(name);
            record->set_ip(ip);
        }
        return message;
    }

    client_agent_messages::removeDnsRequest removal(std::uint32_t zone) {
        client_agent_messages::removeDnsRequest message;
        message.set_zone_number(zone);
        return message;
    }

    testing::ScratchFolder scratch_;
    HostDnsStore store_;
    HostsFile file_;
    HostDnsHandler handler_;
    int applied_ = 0;
    int removed_ = 0;
    HostDnsRequests requests_{handler_, [this] { ++applied_; }, [this] { ++removed_; }};
};

TEST_F(HostDnsHandlerTest, AppliesAndRemovesZonesKeepingTheMachinesLinesAndMode) {
    requests_.applyHostDns(request(1, {{"b.example", "10.0.0.2"}}));
    requests_.applyHostDns(request(0, {{"a.example", "10.0.0.1"}}));
    EXPECT_EQ(MACHINE + "\n" + BEGIN + "\t10.0.0.1\t\ta.example\n\t10.0.0.2\t\tb.example\n" + END,
              readText(file_.hostsFilePath()));
    struct stat status {};
    ASSERT_EQ(0, ::stat(file_.hostsFilePath().c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    EXPECT_EQ(2u, store_.countZonesExceptDefaults());
    ASSERT_EQ(2u, store_.zones().at(255).size());
    EXPECT_EQ("printer.example", store_.zones().at(255)[1].name);
    EXPECT_EQ(2, applied_);

    requests_.removeHostDns(removal(1));
    EXPECT_EQ(MACHINE + "\n" + BEGIN + "\t10.0.0.1\t\ta.example\n" + END, readText(file_.hostsFilePath()));
    requests_.removeHostDns(removal(0));
    EXPECT_EQ(MACHINE, readText(file_.hostsFilePath()));
    EXPECT_EQ(0u, store_.countZonesExceptDefaults());
    EXPECT_EQ(2, removed_);
}

TEST_F(HostDnsHandlerTest, EachApplyBacksUpTheFileAsItStoodBefore) {
    requests_.applyHostDns(request(0, {{"a.example", "10.0.0.1"}}));
    EXPECT_EQ(MACHINE, readText(file_.backupFilePath()));
    const std::string withBlock = readText(file_.hostsFilePath());
    requests_.applyHostDns(request(2, {{"d.example", "10.0.0.4"}}));
    EXPECT_EQ(withBlock, readText(file_.backupFilePath()));
    // A removal rewrites the file but takes no backup.
    const std::string beforeRemoval = readText(file_.hostsFilePath());
    requests_.removeHostDns(removal(2));
    EXPECT_EQ(withBlock, readText(file_.backupFilePath()));
    EXPECT_NE(beforeRemoval, readText(file_.hostsFilePath()));
}

TEST_F(HostDnsHandlerTest, LinesAfterABlockWithoutItsEndLineAreKeptInTheBackup) {
    const std::string unterminated = MACHINE + "\n" + BEGIN + "\t10.0.0.9\t\told.example\n" +
                                     "192.0.2.8 scanner.example\n# the machine's last line\n";
    writeText(file_.hostsFilePath(), unterminated);
    requests_.applyHostDns(request(0, {{"a.example", "10.0.0.1"}}));
    EXPECT_EQ(unterminated, readText(file_.backupFilePath()));
    // The rewrite, like the reader, passes over everything after the begin line.
    EXPECT_EQ(MACHINE + "\n" + BEGIN + "\t10.0.0.1\t\ta.example\n" + END, readText(file_.hostsFilePath()));
}

TEST_F(HostDnsHandlerTest, AnEmptyListForANewZoneStoresNothingButRereadsTheDefaults) {
    writeText(file_.hostsFilePath(), "10.9.9.9 changed.example\n");
    requests_.applyHostDns(request(4, {}));
    EXPECT_EQ(0u, store_.countZonesExceptDefaults());
    EXPECT_EQ("changed.example", store_.zones().at(255).at(0).name);
    EXPECT_EQ("10.9.9.9 changed.example\n", readText(file_.hostsFilePath()));
    EXPECT_EQ(1, applied_);
}

TEST_F(HostDnsHandlerTest, RefusedRequestsChangeNeitherFileNorStore) {
    requests_.applyHostDns(request(0, {{"a.example", "10.0.0.1"}}));
    const std::string before = readText(file_.hostsFilePath());
    const ZoneRecords stored = store_.zones();
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 2000; ++i) {
        many.push_back({"host" + std::to_string(i) + ".example", "10.1.2.3"});
    }
    const std::vector<std::pair<std::string, client_agent_messages::setDnsRequest>> cases = {
        {"zone 255", request(255, {{"x.example", "10.0.0.9"}})},
        {"zone 256", request(256, {{"x.example", "10.0.0.9"}})},
        {"bad second record", request(1, {{"x.example", "10.0.0.9"}, {"y\nz", "10.0.0.8"}})},
        {"file would pass its limit", request(1, many)},
    };
    for (const auto& [label, message] : cases) {
        EXPECT_THROW(requests_.applyHostDns(message), std::invalid_argument) << label;
        EXPECT_EQ(before, readText(file_.hostsFilePath())) << label;
        EXPECT_EQ(stored.size(), store_.zones().size()) << label;
    }
    EXPECT_THROW(requests_.removeHostDns(removal(255)), std::invalid_argument);
    EXPECT_EQ(before, readText(file_.hostsFilePath()));
    EXPECT_EQ(1, applied_);
}

TEST_F(HostDnsHandlerTest, ZoneTextsOfTheErrors) {
    try {
        requests_.applyHostDns(request(300, {}));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Invalid zone number 301", e.what());
    }
    try {
        requests_.removeHostDns(removal(6));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Zone number 7 not found", e.what());
    }
    try {
        requests_.applyHostDns(request(0xFFFFFFFFu, {}));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Invalid zone number 4294967296", e.what());
    }
}

TEST_F(HostDnsHandlerTest, AFileItCannotReadIsNeverRewritten) {
    requests_.applyHostDns(request(0, {{"a.example", "10.0.0.1"}}));
    const std::string big = MACHINE + std::string(20001, '#') + "\n";
    writeText(file_.hostsFilePath(), big);
    EXPECT_THROW(requests_.applyHostDns(request(1, {{"b.example", "10.0.0.2"}})), std::runtime_error);
    EXPECT_THROW(requests_.removeHostDns(removal(0)), std::runtime_error);
    EXPECT_THROW(handler_.removeAllZonesExceptDefaults(), std::runtime_error);
    EXPECT_EQ(big, readText(file_.hostsFilePath()));
    EXPECT_EQ(1u, store_.countZonesExceptDefaults());

    std::filesystem::remove(file_.hostsFilePath());
    std::filesystem::create_directory(file_.hostsFilePath());
    EXPECT_THROW(requests_.applyHostDns(request(1, {{"b.example", "10.0.0.2"}})), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(file_.hostsFilePath()));
}

TEST_F(HostDnsHandlerTest, AFileThatCannotBeWrittenIsReportedAndTheStoreKeepsWhatTheFileHolds) {
    const HostsFile nowhere(scratch_.file("missing-folder/hosts"), scratch_.file("missing-folder/hostsBackup"));
    HostDnsHandler handler(store_, nowhere);
    EXPECT_THROW(handler.setDns({DNS("a.example", "10.0.0.1")}, 0), std::runtime_error);
    EXPECT_EQ(0u, store_.countZonesExceptDefaults());
}

TEST_F(HostDnsHandlerTest, TheWatchersCleanUpRemovesEveryVpnZoneInOneRewrite) {
    requests_.applyHostDns(request(0, {{"a.example", "10.0.0.1"}}));
    requests_.applyHostDns(request(5, {{"b.example", "10.0.0.2"}}));
    handler_.removeAllZonesExceptDefaults();
    EXPECT_EQ(MACHINE, readText(file_.hostsFilePath()));
    EXPECT_EQ(0u, store_.countZonesExceptDefaults());
    handler_.removeAllZonesExceptDefaults();
    EXPECT_EQ(MACHINE, readText(file_.hostsFilePath()));
}

TEST_F(HostDnsHandlerTest, ASymbolicLinkStaysAndItsFileIsReplaced) {
    const std::string real = scratch_.file("hosts.real");
    std::filesystem::rename(file_.hostsFilePath(), real);
    std::filesystem::create_symlink(real, file_.hostsFilePath());
    requests_.applyHostDns(request(0, {{"a.example", "10.0.0.1"}}));
    EXPECT_TRUE(std::filesystem::is_symlink(file_.hostsFilePath()));
    EXPECT_EQ(MACHINE + "\n" + BEGIN + "\t10.0.0.1\t\ta.example\n" + END, readText(real));
}

}  // namespace
}  // namespace quilox
