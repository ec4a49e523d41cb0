// Route learning and the MTU messages on the packet path with the service's own route table
// and virtual-address table behind it.
#include "service/packetpath/tests/PacketPathFixture.h"

#include "routing/RouteProbe.h"
#include "service/packetpath/TunnelTables.h"
#include "service/settings/XantLogger.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <string>

namespace {

using namespace pathtest;

// Keeps both kinds of line in one list, so that comparing its size before and after a packet shows
// a line of either kind.
struct QuietNavLog : NavLog {
    std::vector<std::string> lines;
    void policies(Level, const std::string& line) override { lines.push_back(line); }
    void special(const std::string& line) override { lines.push_back(line); }
};

// The fixture's packet path with the real tables in place of the fakes.
struct TablesPath : Path {
    RouterPacketRouting router;
    QuietNavLog navLog;
    // Declared after navLog, which it takes by reference, so the log exists first and goes last.
    NavVirtualAddresses nav{navLog};
    int answeredProbes = 0;

    // The table wants its network in host order while ip() gives network order, hence ntohl. The
    // pool then starts at 10.252.0.1.
    TablesPath() { nav.reset(ntohl(ip("10.252.0.0")), ntohl(ip("255.252.0.0"))); }

    PacketRouting& routing() override { return router; }
    VirtualAddresses& virtualAddresses() override { return nav; }
    void routeProbeAnswered() override { ++answeredProbes; }
};

// A route probe from the client to `destination` as the host's stack cut it: the first
// fragment (`length` bytes, the pattern after the UDP header) or a later one at `offset` bytes.
Bytes probePiece(uint32_t source, uint32_t destination, std::size_t length, uint16_t offset = 0) {
    // The more-fragments flag and the offset in units of 8 bytes: 1376 gives 172 and the word
    // 0x20AC. Later pieces carry the flag too, so none of them is a last fragment.
    const uint16_t fragment = static_cast<uint16_t>(0x2000 | offset / 8);
    Bytes packet = ipPacket(source, destination, 17, length, fragment, 999, 999);
    const std::size_t at = offset == 0 ? 28 : 20;
    // Writes whole patterns; a rest shorter than one pattern keeps the packet's filler.
    for (std::size_t i = at; i + ROUTE_PROBE_PATTERN_SIZE <= length; i += ROUTE_PROBE_PATTERN_SIZE) {
        std::memcpy(&packet[i], ROUTE_PROBE_PATTERN, ROUTE_PROBE_PATTERN_SIZE);
    }
    return packet;
}

class RouteLearningTest : public ::testing::Test {
protected:
    void SetUp() override {
        p.addClientPolicy();
        // The packet path collects a traffic text once worker 0 has a logger and the setting is
        // on. The null sink discards the output; the tests read the text from the path itself.
        auto logger = std::make_shared<spdlog::logger>(XantLogger::trafficLoggerName(0),
                                                       std::make_shared<spdlog::sinks::null_sink_mt>());
        logger->set_level(spdlog::level::trace);
        spdlog::register_logger(logger);
        p.settings.LoggingTraffics = 1;
    }
    // spdlog's registry is shared by the process and refuses a second logger of the same name, so
    // the next SetUp would throw without this.
    void TearDown() override { spdlog::drop(XantLogger::trafficLoggerName(0)); }

    bool textHas(const std::string& part) const { return p.path.trafficText(0).find(part) != std::string::npos; }
    // Reads the route by applying it to a throwaway packet. This goes straight to the table and
    // not through the packet path, so the traffic text and the last code stay those of the step
    // under test. 0xFFFF means there is no route.
    uint16_t routeMtu(uint32_t destination) {
        _ETH_REQUEST* request = praxtest::makeRequest(ipPacket(p.client, destination, 17, 100));
        const uint16_t mtu = p.router.applyRoute(request, destination);
        ReleaseRequest(request);
        return mtu;
    }

    TablesPath p;
};

// The steps share one route table and build on each other, so their order matters. A message alone
// creates no route. The length of a probe's first fragment becomes the MTU, up as well as down:
// 1396, then 1500. A message can then lower it to 1280, but 300 is let through without changing
// the route, and 199 is dropped.
TEST_F(RouteLearningTest, ProbesFragmentsAndMtuMessagesTeachTheRoute) {
    const uint32_t router = ip("192.168.1.254");
    struct Step {
        const char* what;
        Bytes packet;
        PacketVerdict verdict;
        E_PRAX_ERROR code;
        const char* text;    // in the traffic text
        uint16_t routeMtu;   // the gateway's route afterwards (0xFFFF: none)
    };
    const Step steps[] = {
        {"an MTU message before any route", fragmentationNeeded(p.client, p.client, p.gateway, 1400),
         PacketVerdict::Accept, PRAX_MTU_UPDATE,
         " 192.168.1.10 says to 192.168.1.10 that mtu for 192.168.1.1 should set to 1400. Forwarding it too ",
         0xFFFF},
        {"the probe's first fragment", probePiece(p.client, p.gateway, 1396), PacketVerdict::Drop,
         PRAX_ROUTE_UPDATE, " Route Created for 192.168.1.1 with mtu of 1396", 1396},
        {"a later fragment", probePiece(p.client, p.gateway, 124, 1376), PacketVerdict::Drop,
         PRAX_ROUTE_REPLY_FRAG, "PRAX_ROUTE_REPLY_FRAG", 1396},
        {"a second probe", probePiece(p.client, p.gateway, 1500), PacketVerdict::Drop, PRAX_ROUTE_UPDATE,
         " Route Updated for 192.168.1.1 with mtu of 1500", 1500},
        {"an MTU message", fragmentationNeeded(p.client, p.client, p.gateway, 1280), PacketVerdict::Accept,
         PRAX_MTU_UPDATE, " MTU for 192.168.1.1 updated to 1280 192.168.1.10 says to", 1280},
        {"an MTU message below 304", fragmentationNeeded(p.client, p.client, p.gateway, 300),
         PacketVerdict::Accept, PRAX_MTU_UPDATE, "that mtu for 192.168.1.1 should set to 300.", 1280},
        {"an MTU message below 200", fragmentationNeeded(router, p.client, p.gateway, 199), PacketVerdict::Drop,
         PRAX_MTU_IS_TOO_SMALL,
         " MTUATTACK: 192.168.1.254 says that mtu should set to 199. But it is less than MINIMUM_MTU=200 : "
         "Rejected",
         1280},
        {"a probe fragment from another host", probePiece(router, p.gateway, 1396), PacketVerdict::Drop,
         PRAX_CANT_FIND_INBOUND_SPAD, "PRAX_CANT_FIND_INBOUND_SPAD", 1280},
        {"a fragment at 8 bytes", probePiece(p.client, p.gateway, 124, 8), PacketVerdict::Drop,
         PRAX_FRAGMENT_ATTACK, "PRAX_FRAGMENT_ATTACK", 1280},
    };
    // The route is read after each step, also after those that must leave it alone, such as the
    // later fragment and the rejected messages.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Path::Result result = p.run(s.packet);
        EXPECT_EQ(result.verdict, s.verdict);
        EXPECT_EQ(result.code, s.code);
        EXPECT_TRUE(textHas(s.text)) << p.path.trafficText(0);
        EXPECT_EQ(routeMtu(p.gateway), s.routeMtu);
    }
    // All the steps concern the gateway, so updates must change its one entry and not add another.
    EXPECT_EQ(p.router.routeCount(), 1u);
    // Each MTU message of 200 and more answers a pending probe; the one below does not.
    EXPECT_EQ(p.answeredProbes, 3);
    // One count comes from the fragment at 8 bytes, the other from the MTU of 199. The space after
    // the number keeps "1 " from matching 10 or more.
    const std::string counts = quilox::Statistics::instance().getAllLogTypesCounts();
    EXPECT_NE(counts.find("Fragment: 1 "), std::string::npos) << counts;
    EXPECT_NE(counts.find("SmallMTU: 1 "), std::string::npos) << counts;
}

TEST_F(RouteLearningTest, MtuMessagesToAVirtualAddressAndPeersWithoutOne) {
    // A tunnel peer with a pool address; its inner address sends nothing below.
    CPacketFormat peer;
    peer.linkType = ETH_TYPE_IPV4;
    peer.ip.tunnelPeerAddr = p.gateway;
    peer.ip.tunnelPeerPort = htons(999);
    peer.ip.srcAddr = ip("10.1.7.7");
    peer.ip.dstPort = htons(53);
    // Takes the first pool address for this peer, which the cases below use and which the last
    // check counts on.
    const std::optional<PacketNavInfo> given = p.nav.navInfoFor(peer, 0, 0);
    ASSERT_TRUE(given);
    ASSERT_EQ(given->vip, ip("10.252.0.1"));

    struct Case {
        const char* what;
        uint32_t destination;
        PacketVerdict verdict;
        E_PRAX_ERROR code;
    };
    // The two messages differ in their destination alone. One to a virtual address concerns the
    // peer behind it and is dropped here with its own code; one to the host is let through.
    const Case cases[] = {
        {"to the peer's virtual address", given->vip, PacketVerdict::Drop, PRAX_SENDSETMTUTOPEER},
        {"to the host", p.client, PacketVerdict::Accept, PRAX_MTU_UPDATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Path::Result result = p.run(fragmentationNeeded(p.client, c.destination, p.gateway, 1400));
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.code, c.code);
    }

    // A datagram whose outbound entry asks for a pool address, to the keep-alive port: the
    // pool gives none, the packet is dropped and nothing reaches the special log.
    const Bytes inner = ipPacket(p.server, p.client, 17, 300, 0, 4000, 893);
    CPacketFormat format;
    _ETH_REQUEST* sample = praxtest::makeRequest(inner);
    // Parsing a sample gives the lookup the same fields the packet path will use, so it finds the
    // very entry that the opened datagram leaves by.
    ASSERT_TRUE(format.CheckAndFill(sample));
    ReleaseRequest(sample);
    CSPADEntry* forward = p.lists.findOSPAD(format, nullptr);
    ASSERT_NE(forward, nullptr);
    ASSERT_EQ(forward->action, ACTION_FORWARD);
    // Changes the entry inside the list, so it holds for both datagrams below. The fixture had set
    // SPAD_NONE, which asks for no address.
    forward->vipWord = 0;
    const std::size_t before = p.navLog.lines.size();
    const Path::Result keepAlive = p.run(p.fromGateway(inner, kSpiIn, 1));
    EXPECT_EQ(keepAlive.verdict, PacketVerdict::Drop);
    EXPECT_EQ(keepAlive.code, PRAX_NAVINFO_EXIST_BUT_VIRTUAL_IP_IS_NOT_SET);
    EXPECT_EQ(p.navLog.lines.size(), before);
    // The same peer with another destination port and a new sequence number, since a repeated
    // number would be dropped as a replay.
    const Path::Result other = p.run(p.fromGateway(ipPacket(p.server, p.client, 17, 300), kSpiIn, 2));
    EXPECT_EQ(other.verdict, PacketVerdict::Accept);
    EXPECT_EQ(other.code, OK);
    uint32_t source = 0;
    // The source field now holds the pool address in place of the server's. It is .2: the first
    // peer holds .1, and the dropped keep-alive packet used none up.
    std::memcpy(&source, &other.packet[12], 4);
    EXPECT_EQ(source, ip("10.252.0.2"));  // the next pool address
}

}  // namespace
