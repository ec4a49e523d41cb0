#include "Utilities/FileDescriptor.h"
#include "hosts/HostRecordCheck.h"
#include "hosts/HostsFile.h"
#include "hosts/HostsFileText.h"
#include "testing/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace quilox {
namespace {

const std::string BLOCK_BEGIN = "# Begin of VPN Service List \n";
const std::string BLOCK_END = "# End of VPN Service List \n";

TEST(HostsFileText, BuildsTheBlockAfterTheMachinesLinesInZoneOrder) {
    ZoneRecords zones;
    zones[255] = {DNS("localhost", "127.0.0.1")};
    zones[3] = {DNS("c.example", "10.0.0.3")};
    zones[0] = {DNS("a.example", "10.0.0.1"), DNS("b.example", "10.0.0.2")};
    EXPECT_EQ("127.0.0.1 localhost\n\n" + BLOCK_BEGIN +
                  "\t10.0.0.1\t\ta.example\n\t10.0.0.2\t\tb.example\n\t10.0.0.3\t\tc.example\n" + BLOCK_END,
              HostsFileText::build("127.0.0.1 localhost\n", zones));
}

TEST(HostsFileText, WithoutVpnRecordsOnlyTheMachinesLinesAreWritten) {
    ZoneRecords zones;
    zones[255] = {DNS("localhost", "127.0.0.1")};
    zones[2] = {};
    EXPECT_EQ("127.0.0.1 localhost\n", HostsFileText::build("127.0.0.1 localhost\n", zones));
    EXPECT_EQ("", HostsFileText::build("", zones));
}

TEST(HostsFileText, ParsingTakesTheMachinesRecordsAndKeepsItsLinesVerbatim) {
    const std::string machine =
        "# comment 1.2.3.4 name\n"
        "127.0.0.1\tlocalhost\n"
        "192.0.2.1   host.example alias   # trailing comment\n"
        "\n"
        "lonely\n"
        "  10.0.0.9\tindented\r\n";
    const std::string text = machine + "\n" + BLOCK_BEGIN + "\t10.1.1.1\t\tvpn.example\n" + BLOCK_END;
    const HostsFileText::Parsed parsed = HostsFileText::parse(text);
    EXPECT_TRUE(parsed.hasBlock);
    EXPECT_EQ(machine, parsed.outside);
    std::vector<std::pair<std::string, std::string>> defaults;
    for (const DNS& record : parsed.defaults) {
        defaults.emplace_back(record.ip, record.name);
    }
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"127.0.0.1", "localhost"}, {"192.0.2.1", "host.example"}, {"10.0.0.9", "indented"}}),
              defaults);
}

TEST(HostsFileText, WriteThenParseGivesTheMachinesTextBack) {
    ZoneRecords zones;
    zones[1] = {DNS("vpn.example", "10.1.1.1")};
    for (const std::string machine : {"", "a b\n", "a b\n\n", "a b\n\n\n", "\n", "# only a comment\n"}) {
        const std::string written = HostsFileText::build(machine, zones);
        const HostsFileText::Parsed parsed = HostsFileText::parse(written);
        EXPECT_TRUE(parsed.hasBlock);
        EXPECT_EQ(machine, parsed.outside) << "machine text: \"" << machine << "\"";
        EXPECT_EQ(written, HostsFileText::build(parsed.outside, zones));
    }
    // A last line without its line feed gets one before the block.
    EXPECT_EQ("a b\n", HostsFileText::parse(HostsFileText::build("a b", zones)).outside);
}

TEST(HostsFileText, LinesBetweenMarkersAreNotTheMachinesEvenWithoutAnEnd) {
    const HostsFileText::Parsed parsed =
        HostsFileText::parse("1.1.1.1 one\n" + BLOCK_BEGIN + "2.2.2.2 two\n" + BLOCK_END + "3.3.3.3 three\n" +
                             BLOCK_BEGIN + "4.4.4.4 four\n");
    EXPECT_EQ("1.1.1.1 one\n3.3.3.3 three\n", parsed.outside);
    ASSERT_EQ(2u, parsed.defaults.size());
    EXPECT_EQ("three", parsed.defaults[1].name);
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The file is replaced, not overwritten: a reader that opened the old file still reads all of
// it, and the path names a new file with the whole new text.
TEST(HostsFile, ARewriteReplacesTheFileAndLeavesOpenReadersTheOldText) {
    const testing::ScratchFolder scratch;
    const HostsFile file(scratch.file("hosts"), scratch.file("hostsBackup"));
    const std::string old = "127.0.0.1\tlocalhost\n192.0.2.7 printer.example\n";
    testing::writeText(file.hostsFilePath(), old);
    ASSERT_EQ(0, ::chmod(file.hostsFilePath().c_str(), 0640));
    struct stat before {};
    ASSERT_EQ(0, ::stat(file.hostsFilePath().c_str(), &before));
    const Utilities::FileDescriptor reader(::open(file.hostsFilePath().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);

    const std::string text = "127.0.0.1\tlocalhost\n\n# Begin of VPN Service List \n\t10.0.0.1\t\ta.example\n";
    file.writeHostsFile(text);

    char buffer[256] = {};
    const ssize_t count = ::pread(reader.get(), buffer, sizeof buffer, 0);
    EXPECT_EQ(old, std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0));
    struct stat after {};
    ASSERT_EQ(0, ::stat(file.hostsFilePath().c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(text, testing::readText(file.hostsFilePath()));
    EXPECT_EQ(std::set<std::string>{"hosts"}, namesIn(scratch.file("")));
}

TEST(HostsFile, AMissingFileIsCreated) {
    const testing::ScratchFolder scratch;
    const HostsFile file(scratch.file("hosts"), scratch.file("hostsBackup"));
    const mode_t mask = ::umask(022);
    file.writeHostsFile("10.0.0.1 a.example\n");
    ::umask(mask);
    EXPECT_EQ("10.0.0.1 a.example\n", testing::readText(file.hostsFilePath()));
    struct stat status {};
    ASSERT_EQ(0, ::lstat(file.hostsFilePath().c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(0644u, status.st_mode & 07777);
    EXPECT_EQ(std::set<std::string>{"hosts"}, namesIn(scratch.file("")));
}

TEST(HostRecordCheck, AcceptsWhatWorksToday) {
    for (const auto& [name, ip] : std::vector<std::pair<std::string, std::string>>{
             {"host.example", "10.0.0.1"}, {"under_score", "0.0.0.0"}, {"UPPER-and-digits9", "255.255.255.255"},
             {"intra.b\xc3\xbcro.example", "192.168.1.1"}, {"a-", "1.2.3.4"}, {"", "1.2.3.4"}}) {
        EXPECT_EQ("", HostRecordCheck::problemOf(DNS(name, ip))) << name << " " << ip;
    }
}

TEST(HostRecordCheck, RefusesWhatCouldChangeTheFilesLines) {
    for (const auto& [name, ip] : std::vector<std::pair<std::string, std::string>>{
             {"a\nb", "10.0.0.1"}, {"a\rb", "10.0.0.1"}, {"a b", "10.0.0.1"}, {"a\tb", "10.0.0.1"},
             {"a#b", "10.0.0.1"}, {"#", "10.0.0.1"}, {"-a", "10.0.0.1"}, {std::string("a\0b", 3), "10.0.0.1"},
             {"a\x7f", "10.0.0.1"}, {"a\x1b", "10.0.0.1"}, {"a", "10.0.0.1\n"}, {"a", "10.0.0.256"},
             {"a", "10.0.0"}, {"a", "010.0.0.1x"}, {"a", "::1"}, {"a", ""}, {"a", " 10.0.0.1"},
             {"a", std::string("10.0.0.1\0", 9)}}) {
        EXPECT_NE("", HostRecordCheck::problemOf(DNS(name, ip))) << name << " " << ip;
    }
}

TEST(HostRecordCheck, TheErrorNamesZoneAndRecordWithoutRawControlCharacters) {
    try {
        HostRecordCheck::check(DNS("evil\nline", "10.0.0.1"), 2);
        FAIL() << "not refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Invalid host record for zone 3 (ip \"10.0.0.1\", name \"evil\\x0aline\"): name holds white "
                     "space or a control character",
                     e.what());
    }
}

}  // namespace
}  // namespace quilox
