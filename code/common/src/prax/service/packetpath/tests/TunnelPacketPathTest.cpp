/*
 * Runs crafted packets through the packet path and checks the verdict, the code and the bytes that
 * leave. Most tests go through a Path with the client's four entries, where datagrams sealed by
 * the gateway side are opened and the client's packets are sealed. Entries keep their sequence
 * state from packet to packet, so tests that loop over cases hand out rising numbers unless a
 * repeat is the point. Further tests cover the replay window by itself, policies for plain
 * packets, MTU messages, the traffic text, counters and link types.
 */
#include "service/packetpath/tests/PacketPathFixture.h"

#include <gtest/gtest.h>

#include "service/packetpath/ReplayWindow.h"
#include "service/settings/XantLogger.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <regex>

#include <thread>

namespace {

using namespace pathtest;

// Flags of the IPv4 flags/offset word in host order; the low 13 bits below them hold the offset in
// units of 8 bytes.
constexpr uint16_t kDontFragment = 0x4000;
constexpr uint16_t kMoreFragments = 0x2000;

class PacketPathTest : public ::testing::Test {
protected:
    // The test framework builds a new object for each test, so sequence numbers and changed
    // entries do not carry over to the next one.
    void SetUp() override { p.addClientPolicy(); }
    Path p;
};

// The window covers the highest number and the 63 below it. After 75, number 12 is still taken (75
// - 12 = 63) and 11 is not. 0xFFFFFFF0 counts as 91 below 75 across the wrap, not as a jump ahead,
// so it cannot drag the window away.
TEST(ReplayWindowTest, LateNumbersCountOnce) {
    struct Step {
        uint32_t received;
        bool fresh;
    };
    const Step steps[] = {
        {10, true}, {10, false}, {5, true}, {5, false},  // a late number is taken once
        {11, true}, {9, true}, {9, false}, {75, true},   // 75 moves the window past 11
        {11, false}, {12, true},                          // 75 - 11 = 64: outside; 63: inside
        {12, false}, {0xFFFFFFF0u, false},               // far below: outside
    };
    uint32_t highest = 0;
    uint64_t window = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.received);
        const bool fresh = replayFresh(highest, window, step.received);
        EXPECT_EQ(fresh, step.fresh);
        // Judging and recording are separate steps. The caller records a number once it has
        // accepted it; recording a refused one could move the window.
        if (fresh) {
            replayRecord(highest, window, step.received);
        }
    }
    // The late 12, taken after 75, fills its place in the window without lowering the highest
    // number.
    EXPECT_EQ(highest, 75u);
}

TEST_F(PacketPathTest, GatewayDatagramsGiveTheirCodes) {
    const Bytes inner = ipPacket(p.server, p.client, 17, 300);
    struct Case {
        const char* what;
        uint32_t spi;
        uint32_t sequence;
        bool damage;
        PacketVerdict verdict;
        E_PRAX_ERROR code;
    };
    // The order matters, as the cases share one entry's window. A damaged datagram does not use up
    // its number: 11 fails the integrity check and is then accepted intact. After 80, number 16 is
    // 64 below and outside, while 17 is 63 below and inside.
    const Case cases[] = {
        {"first", kSpiIn, 10, false, PacketVerdict::Accept, OK},
        {"replayed", kSpiIn, 10, false, PacketVerdict::Drop, PRAX_ANTIREPLAY_FAIL},
        {"late in window", kSpiIn, 5, false, PacketVerdict::Accept, OK},
        {"late replayed", kSpiIn, 5, false, PacketVerdict::Drop, PRAX_ANTIREPLAY_FAIL},
        {"damaged", kSpiIn, 11, true, PacketVerdict::Drop, PRAX_INTEGRITY_ERR},
        {"after damage", kSpiIn, 11, false, PacketVerdict::Accept, OK},
        {"reordered ahead", kSpiIn, 80, false, PacketVerdict::Accept, OK},
        {"64 below", kSpiIn, 16, false, PacketVerdict::Drop, PRAX_ANTIREPLAY_FAIL},
        {"63 below", kSpiIn, 17, false, PacketVerdict::Accept, OK},
        {"unknown spi", 555, 81, false, PacketVerdict::Drop, PRAX_SPI_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _ETH_REQUEST* request = p.fromGateway(inner, c.spi, c.sequence);
        if (c.damage) {
            // Byte 40 follows the SPI at 32 and the sequence number at 36. The entry is therefore
            // still found and the number still fresh, and it is the integrity check that refuses
            // the datagram.
            RequestPacket(request)[40] ^= 0x01;
        }
        const Path::Result result = p.run(request);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.code, c.code);
        if (c.code == OK) {
            Bytes expected = inner;
            // Opening gives back the inner packet byte for byte, hop count included; the way out
            // to the server takes one hop off.
            EXPECT_EQ(result.packet, expected);
        }
    }
    // Three replays: the repeated 10, the repeated 5, and 16, which has fallen out of the window.
    const std::string counts = quilox::Statistics::instance().getAllLogTypesCounts();
    EXPECT_NE(counts.find("AntiReplay: 3 "), std::string::npos) << counts;
    EXPECT_NE(counts.find("SPINotFound: 1 "), std::string::npos) << counts;
    EXPECT_NE(counts.find("DF2: 1 "), std::string::npos) << counts;
}

// Each of the numbers 1 to 200 is sealed twice, one copy for each worker. If checking and
// recording a number could interleave between the workers, both copies might pass and the sum
// would exceed 200.
TEST_F(PacketPathTest, TwoWorkersAcceptANumberOnce) {
    const Bytes inner = ipPacket(p.server, p.client, 17, 100);
    std::vector<_ETH_REQUEST*> first, second;
    // All sealing is done before the threads start, so they share nothing but the packet path and
    // what it uses.
    for (uint32_t n = 1; n <= 200; ++n) {
        first.push_back(p.fromGateway(inner, kSpiIn, n));
        second.push_back(p.fromGateway(inner, kSpiIn, n));
    }
    int accepted[2] = {0, 0};
    auto runAll = [&](std::vector<_ETH_REQUEST*>& requests, std::size_t worker) {
        // Taken by reference, so that a pointer changed by the calls is changed in the vector too
        // and no stale one stays behind.
        for (_ETH_REQUEST*& request : requests) {
            // Each worker writes its own slot, so the counters need no lock; they are read after
            // both joins.
            accepted[worker] += p.path.process(request, worker) == PacketVerdict::Accept ? 1 : 0;
            ReleaseRequest(request);
        }
    };
    std::thread a(runAll, std::ref(first), 0);
    std::thread b(runAll, std::ref(second), 1);
    a.join();
    b.join();
    // How the 200 split between the workers depends on timing; the sum does not. A worker that
    // lags by more than the window loses numbers the other has already taken.
    EXPECT_EQ(accepted[0] + accepted[1], 200);
}

TEST_F(PacketPathTest, OnlyWholeInnerPacketsAreMatchedAgainstTheirEntry) {
    // The receiving entry names the server's source port 4000: a non-first fragment, which
    // carries no ports, could never match it.
    CSPADEntry* receiving = p.lists.findSPI(kSpiIn);
    ASSERT_NE(receiving, nullptr);
    // Changes the entry in the list itself. Ports in entries are in network order, whereas
    // ipPacket takes host order.
    receiving->srcPortFrom = receiving->srcPortTo = htons(4000);
    struct Case {
        const char* what;
        uint32_t source;
        uint16_t sourcePort;
        uint16_t fragment;
        E_PRAX_ERROR code;
    };
    const uint32_t network = ip("10.1.9.9");
    const uint32_t elsewhere = ip("10.2.0.1");
    // 185 units are 1480 bytes, a usual place for a second fragment. The later fragments pass
    // although they have no port to compare. A fragment at one unit, 8 bytes, is refused inside
    // the tunnel just as it is outside.
    const Case cases[] = {
        {"whole packet from the port", network, 4000, 0, OK},
        {"whole packet from another port", network, 4001, 0, PRAX_DECAPSULATED_MATCH_FAIL},
        {"whole packet from elsewhere", elsewhere, 4000, 0, PRAX_DECAPSULATED_MATCH_FAIL},
        {"first fragment", network, 4000, kMoreFragments, OK},
        {"later fragment", network, 0, kMoreFragments | 185, OK},
        {"last fragment", network, 0, 185, OK},
        // Not matched inbound either way; the outbound lookup still finds no entry for it.
        {"later fragment from elsewhere", elsewhere, 0, 185, PRAX_NO_OSPAD_FOUND},
        {"inner fragment attack", network, 0, 1, PRAX_FRAGMENT_ATTACK},
    };
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes inner = ipPacket(c.source, p.client, 17, 200, c.fragment, c.sourcePort);
        // A new number for each case, refused ones included, so that no result is a replay in
        // disguise.
        const Path::Result result = p.run(p.fromGateway(inner, kSpiIn, sequence++));
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.verdict, c.code == OK ? PacketVerdict::Accept : PacketVerdict::Drop);
        if (c.code == OK) {
            EXPECT_EQ(result.packet, inner);
        }
    }
}

// Bytes 1-2 of the tunnel header: the inner length (little-endian) of a compressed body.
uint16_t announcedLength(const Bytes& datagram) {
    return uint16_t(datagram.at(29) | datagram.at(30) << 8);
}

// Compression is on for both sides. A compressed body announces its inner length in the tunnel
// header and an uncompressed one announces 0, so the receiver can tell which it got. The bounds
// tested are 200 bytes, which is compressed, and 199, which is not.
TEST(PacketPathCompressionTest, CompressedTunnelsCarryEveryPacketBothWays) {
    Path p;
    p.addClientPolicy(1);
    // The payload is replaced from byte 28 on, behind the IP and UDP headers. The UDP checksum is
    // 0, meaning none, so the new bytes do not make it wrong.
    Bytes random = ipPacket(p.server, p.client, 17, 1000);
    uint32_t state = 0x2545F491u;
    // A generator with a fixed start gives the same bytes on every run. The top byte is used
    // because the low bits of such a generator repeat after short periods. The result does not
    // shrink, so it must travel uncompressed.
    for (std::size_t i = 28; i < random.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        random[i] = uint8_t(state >> 24);
    }
    struct Case {
        const char* what;
        Bytes packet;  // from the server to the client
        bool compressed;
    };
    const Case cases[] = {
        {"compressible", ipPacket(p.server, p.client, 17, 1000), true},
        {"200 bytes", ipPacket(p.server, p.client, 17, 200), true},
        {"199 bytes", ipPacket(p.server, p.client, 17, 199), false},
        {"random", random, false},
    };
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint16_t length = uint16_t(c.packet.size());
        _ETH_REQUEST* sealed = p.fromGateway(c.packet, kSpiIn, sequence++, 1);
        EXPECT_EQ(announcedLength(praxtest::packetOf(sealed)), c.compressed ? length : 0);
        const Path::Result in = p.run(sealed);
        EXPECT_EQ(in.code, OK);
        EXPECT_EQ(in.verdict, PacketVerdict::Accept);
        EXPECT_EQ(in.packet, c.packet);

        // The same bytes the other way, from the client to the server.
        Bytes back = c.packet;
        // Swapping source and destination leaves the header checksum valid, because its sum does
        // not depend on the order of the words.
        std::memcpy(&back[12], &p.client, 4);
        std::memcpy(&back[16], &p.server, 4);
        const Path::Result out = p.run(back);
        ASSERT_EQ(out.code, OK);
        ASSERT_EQ(out.verdict, PacketVerdict::Accept);
        EXPECT_EQ(announcedLength(out.packet), c.compressed ? length : 0);
        if (c.compressed) {
            // Holds even though the outer headers, the tunnel header and the integrity value are
            // added on top.
            EXPECT_LT(out.packet.size(), back.size());
        }
        const Bytes opened = p.openedByGateway(out.packet, 1);
        // The size must be asserted first: std::equal below takes no end for `back`.
        ASSERT_EQ(opened.size(), back.size());
        // Starts behind the IP header, where the lower hop count and the checksum that follows
        // from it differ on purpose.
        EXPECT_TRUE(std::equal(opened.begin() + 20, opened.end(), back.begin() + 20));
        EXPECT_EQ(opened[8], back[8] - 1);  // one hop less
    }
}

TEST_F(PacketPathTest, UsersPacketsAreCountedByProtocol) {
    // A forward entry of the service's own (user id 0) for another network.
    auto ownIn = p.entry(SPAD_GENERAL_INBOUND, ip("10.8.0.0"), ip("255.255.0.0"), 0, 0, ACTION_FORWARD);
    auto ownOut = p.entry(SPAD_GENERAL_OUTBOUND, ip("10.8.0.0"), ip("255.255.0.0"), 0, 0, ACTION_FORWARD);
    // The user id decides which sums a packet goes to; the fixture's own entries have user 7.
    ownIn->userId = ownOut->userId = 0;
    ASSERT_TRUE(p.lists.AddPolicy(std::move(ownIn), PolicyList::GeneralInbound, true));
    ASSERT_TRUE(p.lists.AddPolicy(std::move(ownOut), PolicyList::GeneralOutbound, true));
    uint32_t sequence = 1;
    // Protocol 1 twice, 6 once, 17 three times and 47 once make the seven packets of the user's
    // sum below.
    for (const uint8_t protocol : {uint8_t{1}, uint8_t{1}, uint8_t{6}, uint8_t{17}, uint8_t{17}, uint8_t{17},
                                   uint8_t{47}}) {
        EXPECT_EQ(p.run(p.fromGateway(ipPacket(p.server, p.client, protocol, 100), kSpiIn, sequence++)).code, OK);
    }
    // The service's own traffic is not a user's.
    const Bytes plain = ipPacket(ip("10.8.0.1"), p.client, 6, 100);
    EXPECT_EQ(p.run(plain).code, OK);
    EXPECT_EQ(p.statistics.protocolCount(1), 2u);
    EXPECT_EQ(p.statistics.protocolCount(6), 1u);
    EXPECT_EQ(p.statistics.protocolCount(17), 3u);
    EXPECT_EQ(p.statistics.protocolCount(47), 1u);
    EXPECT_EQ(p.statistics.getSumOfUsersTrafficPacketsCountSend(), 7u);
    EXPECT_EQ(p.statistics.getSumOfProductPacketsCountSend(), 1u);
}

TEST_F(PacketPathTest, PlainPacketsGiveTheirCodes) {
    ASSERT_TRUE(p.lists.AddPolicy(p.entry(SPAD_GENERAL_INBOUND, ip("10.7.0.0"), ip("255.255.0.0"), 0, 0, ACTION_REJECT),
                                  PolicyList::GeneralInbound, true));
    ASSERT_TRUE(p.lists.AddPolicy(p.entry(SPAD_GENERAL_INBOUND, ip("10.8.0.0"), ip("255.255.0.0"), 0, 0, ACTION_FORWARD),
                                  PolicyList::GeneralInbound, true));
    ASSERT_TRUE(p.lists.AddPolicy(p.entry(SPAD_GENERAL_OUTBOUND, ip("10.8.1.0"), ip("255.255.255.0"), 0, 0,
                                          ACTION_REJECT),
                                  PolicyList::GeneralOutbound, true));
    ASSERT_TRUE(p.lists.AddPolicy(p.entry(SPAD_GENERAL_OUTBOUND, ip("10.8.0.0"), ip("255.255.0.0"), 0, 0,
                                          ACTION_FORWARD),
                                  PolicyList::GeneralOutbound, true));
    struct Case {
        const char* what;
        Bytes packet;
        PacketVerdict verdict;
        E_PRAX_ERROR code;
    };
    // Offset 1 is 8 bytes and counts as an attack; 180 / 8 + 1 is 23 units, 184 bytes, and passes.
    // The first case matches the entry that expects sealed traffic, so arriving in the clear is an
    // error in itself. In the last one the first byte, 0x44, claims an IPv4 header of 16 bytes,
    // below the minimum of 20.
    const Case cases[] = {
        {"protected traffic in the clear", ipPacket(p.server, p.client, 17, 100), PacketVerdict::Drop,
         PRAX_SHOULD_BE_SECURE},
        {"no inbound entry", ipPacket(ip("10.9.0.1"), p.client, 17, 100), PacketVerdict::Drop,
         PRAX_CANT_FIND_INBOUND_SPAD},
        {"inbound reject", ipPacket(ip("10.7.0.1"), p.client, 17, 100), PacketVerdict::Drop, PRAX_POLICY_REJECT},
        {"forwarded", ipPacket(ip("10.8.0.1"), p.client, 17, 100), PacketVerdict::Accept, OK},
        {"outbound reject", ipPacket(ip("10.8.1.1"), p.client, 17, 100), PacketVerdict::Drop,
         PRAX_OSPAD_SAYS_REJECT},
        {"fragment attack", ipPacket(ip("10.8.0.1"), p.client, 17, 100, 1), PacketVerdict::Drop,
         PRAX_FRAGMENT_ATTACK},
        {"offset 180 passes", ipPacket(ip("10.8.0.1"), p.client, 17, 100, 180 / 8 + 1), PacketVerdict::Accept, OK},
        {"unparsable", Bytes(30, 0x44), PacketVerdict::Drop, PRAX_CHECK_AND_FILL_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Path::Result result = p.run(c.packet);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.code, c.code);
        if (c.verdict == PacketVerdict::Accept) {
            // Plain forwarding must not touch the packet, not even its hop count.
            EXPECT_EQ(result.packet, c.packet);
        }
    }
}

TEST_F(PacketPathTest, ProtectedTrafficIsTunnelledUpToTheSizeThatFits) {
    // 1,396 bytes are tunnelled; 1,397 get the answer that 1,396 fit, and the sender's next
    // packet of that size goes through.
    for (const std::size_t length : {std::size_t{1396}, std::size_t{1397}, std::size_t{1396}}) {
        SCOPED_TRACE(length);
        // The don't-fragment flag makes the sender's size final, so a packet that is too large has
        // to be answered with the size that fits.
        const Bytes packet = ipPacket(p.client, p.server, 17, length, kDontFragment);
        const Path::Result result = p.run(packet);
        ASSERT_EQ(result.verdict, PacketVerdict::Accept);
        EXPECT_EQ(result.code, OK);
        const uint8_t* out = result.packet.data();
        // Accept here does not mean that the packet was sent on: the request now holds the 56-byte
        // ICMP answer to the client. The checks of the sealed datagram below do not apply to it.
        if (length == 1397) {
            ASSERT_EQ(result.packet.size(), 56u);
            EXPECT_EQ(out[9], 1);
            EXPECT_EQ(out[20], 3);
            EXPECT_EQ(out[21], 4);
            EXPECT_EQ(uint16_t(out[26] << 8 | out[27]), 1396);
            EXPECT_EQ(0, std::memcmp(out + 16, &p.client, 4));
            continue;
        }
        // The outer header is UDP from client to gateway on port 999, followed by the tunnel
        // header: its type at 28 and the SPI at 32.
        EXPECT_EQ(out[9], 17);
        EXPECT_EQ(0, std::memcmp(out + 12, &p.client, 4));
        EXPECT_EQ(0, std::memcmp(out + 16, &p.gateway, 4));
        EXPECT_EQ(uint16_t(out[22] << 8 | out[23]), 999);
        EXPECT_EQ(out[28], 1);  // tunnel type
        EXPECT_EQ(le32(out + 32), kSpiOut);
        EXPECT_LE(result.packet.size(), 1500u);
    }
    // Exactly one answer was made: neither 1,396-byte packet, before or after it, caused one.
    EXPECT_EQ(p.routes.answered, std::vector<uint16_t>{1396});
}

TEST_F(PacketPathTest, EveryDatagramCarriesItsOwnNumberAndAddresses) {
    // An entry without configured outer addresses takes them from each packet; the entry
    // itself keeps none of them.
    auto open = p.entry(SPAD_GENERAL_OUTBOUND, 0, 0, ip("10.5.0.0"), ip("255.255.0.0"), ACTION_APPLY);
    open->sa.spi = 7;
    open->sa.udp = {htons(999), htons(999)};
    // Taken before the move, since the unique_ptr is empty afterwards. The entry lives on in the
    // list, where the test looks at it again.
    CSPADEntry* shared = open.get();
    ASSERT_TRUE(p.lists.AddPolicy(std::move(open), PolicyList::GeneralOutbound, false));
    ASSERT_TRUE(p.lists.AddPolicy(p.entry(SPAD_GENERAL_INBOUND, 0, 0, ip("10.5.0.0"), ip("255.255.0.0"),
                                          ACTION_FORWARD),
                                  PolicyList::GeneralInbound, false));
    std::vector<uint32_t> numbers;
    // The first destination comes back third. Its number is then 3 and not 2, because the count
    // belongs to the entry and not to each destination.
    for (const char* destination : {"10.5.0.1", "10.5.0.2", "10.5.0.1"}) {
        SCOPED_TRACE(destination);
        const Path::Result result = p.run(ipPacket(p.client, ip(destination), 17, 200));
        ASSERT_EQ(result.verdict, PacketVerdict::Accept);
        const uint32_t to = ip(destination);
        EXPECT_EQ(0, std::memcmp(result.packet.data() + 16, &to, 4));
        EXPECT_EQ(result.packet[28], 3);  // SPI 7 sends tunnel type 3
        numbers.push_back(le32(result.packet.data() + 36));
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3}));
    // The entry serves all destinations, so an address left in it by one packet could send the
    // next to the wrong peer.
    EXPECT_EQ(shared->sa.ip.dstAddr, 0u);
    EXPECT_EQ(shared->sa.ip.srcAddr, 0u);
}

TEST_F(PacketPathTest, FragmentationNeededMessagesPassTheInboundLookup) {
    const uint32_t router = ip("192.168.1.254");
    struct Case {
        const char* what;
        uint32_t source;
        uint16_t mtu;
        PacketVerdict verdict;
        E_PRAX_ERROR code;
    };
    // The router has no entry in either of the first two cases, yet they give different codes: an
    // MTU below the minimum is refused before the missing entry matters. A message from the host's
    // own address needs no entry for the router.
    const Case cases[] = {
        {"below the minimum", router, 199, PacketVerdict::Drop, PRAX_MTU_IS_TOO_SMALL},
        {"from a router without an entry", router, 1400, PacketVerdict::Drop, PRAX_CANT_FIND_INBOUND_SPAD},
        {"from the host itself", p.client, 1400, PacketVerdict::Accept, PRAX_MTU_UPDATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Path::Result result = p.run(fragmentationNeeded(c.source, p.client, p.gateway, c.mtu));
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.code, c.code);
    }
    // With an entry each way for this one address, the message that was dropped above is now
    // forwarded like other traffic, with code OK.
    ASSERT_TRUE(p.lists.AddPolicy(p.entry(SPAD_GENERAL_INBOUND, router, 0xFFFFFFFF, 0, 0, ACTION_FORWARD),
                                  PolicyList::GeneralInbound, false));
    ASSERT_TRUE(p.lists.AddPolicy(p.entry(SPAD_GENERAL_OUTBOUND, router, 0xFFFFFFFF, 0, 0, ACTION_FORWARD),
                                  PolicyList::GeneralOutbound, false));
    const Path::Result allowed = p.run(fragmentationNeeded(router, p.client, p.gateway, 1400));
    EXPECT_EQ(allowed.verdict, PacketVerdict::Accept);
    EXPECT_EQ(allowed.code, OK);
    EXPECT_EQ(p.routes.updates.back(), std::make_pair(p.gateway, uint16_t{1400}));
}

TEST_F(PacketPathTest, TrafficTextTellsThePacketsStory) {
    const Bytes inner = ipPacket(p.server, p.client, 17, 300);
    // Without a traffic log nothing is collected.
    p.run(p.fromGateway(inner, 555, 1));
    EXPECT_EQ(p.path.trafficText(0), "");

    // A logger under worker 0's name is what makes the path collect text; the null sink throws its
    // output away.
    auto logger = std::make_shared<spdlog::logger>(XantLogger::trafficLoggerName(0),
                                                   std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::trace);
    spdlog::register_logger(logger);
    p.settings.LoggingTraffics = 1;
    struct Case {
        const char* what;
        uint32_t spi;
        const char* pattern;
    };
    // The first pattern is tied to the start of the text, the second to its end. Both datagrams
    // carry number 2; the first finds no entry, so the number is still fresh for the second.
    const Case cases[] = {
        {"unknown SPI", 555,
         R"(^\d+ +\[[0-9a-f]{12} [0-9a-f]{12}\] I I \d+ +17  192\.168\.1\.1 +192\.168\.1\.10 +DF  0    )"
         R"(999   999    SPI 555 PRAX_SPI_NOT_FOUND)"},
        {"opened", kSpiIn,
         R"( S= 2 +\[[0-9a-f]{12} [0-9a-f]{12}\] 300  17  10\.1\.2\.3 +192\.168\.1\.10 +F   0    4000  53 .* Fin$)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.run(p.fromGateway(inner, c.spi, 2));
        EXPECT_TRUE(std::regex_search(p.path.trafficText(0), std::regex(c.pattern))) << p.path.trafficText(0);
    }
    // The registry is shared by the process: a logger left here would make the next registration
    // under this name throw.
    spdlog::drop(XantLogger::trafficLoggerName(0));
}

TEST_F(PacketPathTest, OtherLinkTypes) {
    struct Case {
        uint16_t type;
        PacketVerdict verdict;
    };
    // ARP (0x0806) and port authentication (0x888E) are let through, while IPv6 (0x86DD) and an
    // unknown type are dropped.
    for (const Case c : {Case{0x0806, PacketVerdict::Accept}, Case{0x86DD, PacketVerdict::Drop},
                         Case{0x888E, PacketVerdict::Accept}, Case{0x1234, PacketVerdict::Drop}}) {
        SCOPED_TRACE(c.type);
        // The filler is no valid IP packet, so the type alone must decide the verdict. The type
        // lies in bytes 12-13 of the Ethernet header, high byte first.
        _ETH_REQUEST* request = praxtest::makeRequest(Bytes(60, 0x11));
        request->frame->frame[12] = uint8_t(c.type >> 8);
        request->frame->frame[13] = uint8_t(c.type);
        EXPECT_EQ(p.run(request).verdict, c.verdict);
    }
}

}  // namespace
