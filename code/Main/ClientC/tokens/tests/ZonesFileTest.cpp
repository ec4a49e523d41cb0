/*
 * Checks ZonesFileHandler against real INI files in a scratch directory. Each test writes a text,
 * lets a handler read it, and compares zones, servers and error texts. A table of small files
 * covers what makes a file invalid. The update tests change values through one handler and read
 * them back through a second one, which proves that the change reached the disk and not just
 * memory.
 */
#include "tokens/ZonesFileHandler.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <Poco/Exception.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "TestScratchDirectory.h"

namespace {

using quilox::Server;
using quilox::Zone;
using quilox::ZonesFileHandler;

class ZonesFile : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are initialised from it, and members are
    // built in declaration order.
    TestScratchDirectory scratch_{QUILOX_ZONES_TEST_SCRATCH};
    const std::string dir_ = scratch_.path();
    const std::string path_ = scratch_.file("zones.ini");

    void write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

};

// Leaves gaps on purpose. The empty entry in "A,,B" is skipped and uses up no number, so B is zone
// 1. Server s2 has no port, weight or enabled flag, and B has no selection mode, so these show the
// defaults.
const char* const twoZones =
    "[Zones]\nNames = A,,B\nDefaultZone = 1\nDefaultPort = 1234\n"
    "[A]\nSelectionMode = RND\nServers = s1,s2\n"
    "[A.s1]\nID = 7\nName = First\nAddress = 10.1.2.3\nPort = 555\nWeight = 40\nEnabled = false\n"
    "[A.s2]\nID = 8\nName = Second\nAddress = vpn.example.org\n"
    "[B]\nServers = t\n"
    "[B.t]\nID = 9\nName = Third\nAddress = 192.0.2.7\n";

TEST_F(ZonesFile, ReadsZonesAndServersWithTheirDefaults) {
    write(twoZones);
    ZonesFileHandler handler(path_);
    ASSERT_TRUE(handler.isValid()) << handler.getLastError();
    const auto zones = handler.getZones();
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].name(), "A");
    EXPECT_EQ(zones[0].zoneNumber(), 0);
    EXPECT_FALSE(zones[0].isSequential());
    EXPECT_EQ(zones[0].kind(), 5);
    EXPECT_EQ(zones[1].name(), "B");
    EXPECT_EQ(zones[1].zoneNumber(), 1);
    EXPECT_TRUE(zones[1].isSequential());  // "SEQ" by default
    EXPECT_EQ(handler.getDefaultPort(), 1234);
    EXPECT_EQ(handler.getDefaultZone(), 1);

    const auto a = handler.getServers("A");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].serverId(), 7u);
    EXPECT_EQ(a[0].name(), "First");
    EXPECT_EQ(a[0].addressKind(), Server::IPv4);
    EXPECT_EQ(a[0].ipv4Bytes(), (std::array<std::uint8_t, 4>{10, 1, 2, 3}));
    EXPECT_EQ(a[0].tunnelPort(), 555);
    EXPECT_EQ(a[0].weight(), 40);
    EXPECT_FALSE(a[0].isEnabled());
    EXPECT_EQ(a[1].addressKind(), Server::HostName);
    EXPECT_EQ(a[1].addressText(), "vpn.example.org");
    // A server without a port gets the handler's constant 999, not the file's own DefaultPort of
    // 1234.
    EXPECT_EQ(a[1].tunnelPort(), 999);
    EXPECT_EQ(a[1].weight(), 100);
    EXPECT_TRUE(a[1].isEnabled());
    const auto b = handler.getServers("B");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].zoneNumber(), 1);
    EXPECT_EQ(handler.getServers().size(), 3u);
    // An empty zone name matches no zone; it does not mean all of them.
    EXPECT_TRUE(handler.getServers("").empty());
}

// One file text and the verdict expected for it. The error is compared exactly, and an empty one
// is a real expectation: some invalid files give no text.
struct ValidityCase {
    const char* name;
    const char* file;
    bool valid;
    const char* error;
};

class ZonesFileValidity : public ZonesFile, public ::testing::WithParamInterface<ValidityCase> {};

TEST_P(ZonesFileValidity, Case) {
    const ValidityCase& c = GetParam();
    write(c.file);
    ZonesFileHandler handler(path_);
    EXPECT_EQ(handler.isValid(), c.valid);
    EXPECT_EQ(handler.getLastError(), c.error);
    // One bad entry discards everything, so a caller never sees part of an invalid file.
    if (!c.valid) {
        EXPECT_TRUE(handler.getZones().empty());
        EXPECT_TRUE(handler.getServers().empty());
    }
}

// 200 has its own case because it would be -56 in a signed byte and so pass an upper limit of 100.
// A missing ID is reported like ID 0, and two problems of one server are joined by a space. The
// 33-byte address is refused, whereas long names are cut. A zone without a section of its own is
// still valid.
INSTANTIATE_TEST_SUITE_P(
    Table, ZonesFileValidity,
    ::testing::Values(
        ValidityCase{"NoNames", "[Zones]\nDefaultZone = 0\n", false, "Zone name(s) was not found."},
        ValidityCase{"OnlySeparators", "[Zones]\nNames = ,,\n", false, ""},
        ValidityCase{"ZoneTwice", "[Zones]\nNames = A,A\n", false, ""},
        ValidityCase{"ServerTwice", "[Zones]\nNames = A\n[A]\nServers = S,S\n[A.S]\nID = 1\nAddress = 10.0.0.1\n",
                     false, ""},
        ValidityCase{"Weight101", "[Zones]\nNames = A\n[A]\nServers = S\n[A.S]\nID = 1\nAddress = 10.0.0.1\nWeight = 101\n",
                     false, ""},
        ValidityCase{"Weight200IsNotWrapped",
                     "[Zones]\nNames = A\n[A]\nServers = S\n[A.S]\nID = 1\nAddress = 10.0.0.1\nWeight = 200\n", false, ""},
        ValidityCase{"IdZero", "[Zones]\nNames = Z\n[Z]\nServers = S\n[Z.S]\nID = 0\nAddress = 10.0.0.1\n", false,
                     "ID of server [Z.S] is not valid."},
        ValidityCase{"IdZeroAndBadAddress", "[Zones]\nNames = Z\n[Z]\nServers = S\n[Z.S]\nAddress = 10.221.0.1\n",
                     false, "ID of server [Z.S] is not valid. IP of server [Z.S] is incorrect."},
        ValidityCase{"AddressTooLong",
                     "[Zones]\nNames = Z\n[Z]\nServers = S\n[Z.S]\nID = 3\nAddress = host-name-of-thirty-three-bytes.x\n",
                     false, "IP of server [Z.S] is incorrect."},
        ValidityCase{"ZoneWithoutServers", "[Zones]\nNames = Z\n", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZonesFile, MissingFileIsInvalid) {
    ZonesFileHandler handler(dir_ + "/absent.ini");
    EXPECT_FALSE(handler.isValid());
    EXPECT_EQ(handler.getLastError(), "Cannot load selected file for zones info.");
}

TEST_F(ZonesFile, NineZonesNumberModuloEight) {
    write("[Zones]\nNames = a,b,c,d,e,f,g,h,i\n");
    ZonesFileHandler handler(path_);
    ASSERT_TRUE(handler.isValid());
    const auto zones = handler.getZones();
    ASSERT_EQ(zones.size(), 9u);
    EXPECT_EQ(zones[7].zoneNumber(), 7);
    // The ninth zone has index 8, and 8 modulo 8 is 0, so it shares its number with the first.
    // Numbers are therefore not unique once there are more than eight zones.
    EXPECT_EQ(zones[8].zoneNumber(), 0);
}

TEST_F(ZonesFile, LongNamesAreCutOnCharacterBoundaries) {
    // 31 ASCII bytes then a two-byte character: the cut keeps 31 bytes, not half a character.
    const std::string zone = std::string(31, 'z') + "\xC3\xA9" + "tail";
    // Names hold at most 32 bytes. Here 30 letters and a three-byte character make 33, and a cut
    // at 32 would leave two bytes of that character, so it is dropped whole.
    const std::string server = std::string(30, 's') + "\xE2\x82\xAC";  // 33 bytes
    write("[Zones]\nNames = " + zone + "\n[" + zone + "]\nServers = S\n[" + zone +
          ".S]\nID = 4\nAddress = 10.0.0.4\nName = " + server + "\n");
    ZonesFileHandler handler(path_);
    ASSERT_TRUE(handler.isValid()) << handler.getLastError();
    EXPECT_EQ(handler.getZones().at(0).name(), std::string(31, 'z'));
    // The lookup takes the full name as written in the file, although the Zone itself holds the
    // cut one.
    EXPECT_EQ(handler.getServers(zone).at(0).name(), std::string(30, 's'));
    // 0 is the number of this first zone and also the answer for an unknown name.
    EXPECT_EQ(handler.getZoneNumber(zone), 0);
}

TEST_F(ZonesFile, UpdateRewritesTheWholeFileAndKeepsThePort) {
    write(twoZones);
    ::chmod(path_.c_str(), 0640);
    ZonesFileHandler handler(path_);
    ASSERT_TRUE(handler.isValid());
    auto zones = handler.getZones();
    auto servers = handler.getServers();
    zones[1].setSequential(false);
    // The list runs s1, s2, t, so index 1 is s2, the only server with vpn.example.org.
    servers.erase(servers.begin() + 1);  // drop the host-name server of A
    handler.updateValues(zones, servers, 0);

    ASSERT_TRUE(handler.isValid()) << handler.getLastError();
    ZonesFileHandler again(path_);
    // Reads the file afresh, so the comparisons below cover the whole way through the text format
    // and back.
    ASSERT_TRUE(again.isValid()) << again.getLastError();
    EXPECT_EQ(again.getZones(), zones);
    EXPECT_EQ(again.getServers(), servers);
    EXPECT_EQ(again.getDefaultPort(), 1234);
    EXPECT_EQ(again.getDefaultZone(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The file is replaced, not edited in place, so the new one must take over the mode 0640 set
    // above.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The removed server's section must be gone from the text too, not merely unlisted.
    EXPECT_EQ(read().find("vpn.example.org"), std::string::npos);
}

TEST_F(ZonesFile, SetDefaultPortChangesOnlyThePort) {
    write(twoZones);
    ZonesFileHandler handler(path_);
    ASSERT_TRUE(handler.isValid());
    // Both the live handler and a new one must show the port: the first proves the value in
    // memory, the second the one on disk.
    handler.setDefaultPort(4321);
    EXPECT_EQ(handler.getDefaultPort(), 4321);
    ZonesFileHandler again(path_);
    ASSERT_TRUE(again.isValid()) << again.getLastError();
    EXPECT_EQ(again.getDefaultPort(), 4321);
    EXPECT_EQ(again.getZones(), handler.getZones());
    EXPECT_EQ(again.getServers(), handler.getServers());
    EXPECT_EQ(again.getDefaultZone(), 1);
}

TEST_F(ZonesFile, UpdateRefusesNamesTheFileCannotHoldAndWritesNothing) {
    write(twoZones);
    ZonesFileHandler handler(path_);
    ASSERT_TRUE(handler.isValid());
    const std::string before = read();
    // A line break, a comma or a bracket would change how the INI text is parsed, and an empty
    // name could not be listed. Each is tried as a zone name and as a server name, on fresh
    // copies, so one refusal cannot hide the other.
    for (const std::string bad : {"a\nb", "a,b", "[x]", ""}) {
        auto zones = handler.getZones();
        zones[0].setName(bad);
        EXPECT_THROW(handler.updateValues(zones, handler.getServers(), 0), Poco::InvalidArgumentException) << bad;
        auto servers = handler.getServers();
        servers[0].setName(bad);
        EXPECT_THROW(handler.updateValues(handler.getZones(), servers, 0), Poco::InvalidArgumentException) << bad;
    }
    // The refusal comes before any writing, so the old file stays byte for byte and the handler
    // stays valid.
    EXPECT_EQ(read(), before);
    EXPECT_TRUE(handler.isValid());
}

}  // namespace
