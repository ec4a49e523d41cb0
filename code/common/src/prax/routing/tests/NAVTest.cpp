#include "packet/PacketFormat.h"
#include "routing/NAV.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

uint32_t addr(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

uint32_t hostOrder(const char* text) {
    return ntohl(addr(text));
}

struct Lines : NavLog {
    bool keep = true;
    std::size_t policyCount = 0;
    std::vector<std::string> policyLines;
    std::vector<std::string> specialLines;
    void policies(Level, const std::string& line) override {
        ++policyCount;
        if (keep) {
            policyLines.push_back(line);
        }
    }
    void special(const std::string& line) override { specialLines.push_back(line); }
    bool saw(const std::string& line) const {
        for (const std::string& l : policyLines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
};

// A packet that came out of the tunnel.
CPacketFormat packet(const char* peer, uint16_t peerPort, const char* source, uint16_t destinationPort = 80,
                     uint32_t user = 42) {
    CPacketFormat f;
    f.linkType = ETH_TYPE_IPV4;
    f.ip.tunnelPeerAddr = addr(peer);
    f.ip.tunnelPeerPort = htons(peerPort);
    f.ip.srcAddr = addr(source);
    f.ip.srcPort = htons(5000);
    f.ip.dstAddr = addr("172.16.0.9");
    f.ip.dstPort = htons(destinationPort);
    f.ip.protocol = 17;
    f.ip.userId = user;
    return f;
}

std::chrono::system_clock::time_point fixedTime() {
    return std::chrono::system_clock::from_time_t(1798691400);  // 12/31/26 04:30:00 UTC
}

struct NavTest : ::testing::Test {
    Lines log;
    NAV nav{log, NAV::DEFAULT_PEER_LIMIT, &fixedTime};

    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void SetUp() override {
        nav.init();
        nav.initVIPAssigner(hostOrder("10.252.0.0"), hostOrder("255.252.0.0"));
    }
};

TEST_F(NavTest, PoolSetUpIsLogged) {
    EXPECT_TRUE(log.saw("XANT VirtualIP-Mask: 10.252.0.0 - 255.252.0.0 [260096]"));
    EXPECT_EQ(nav.getVipFreeCount(), 260096u);
    EXPECT_EQ(nav.getVipUseCount(), 0u);
}

TEST_F(NavTest, EachModeGivesItsAddress) {
    struct Row {
        uint32_t mode;
        const char* source;
        const char* vip;
        const char* svip;
    };
    const Row rows[] = {
        {NAV::MODE_POOL, "192.168.1.10", "10.252.0.1", "0.0.0.0"},
        {NAV::MODE_POOL, "192.168.1.11", "10.252.0.2", "0.0.0.0"},
        {NAV::MODE_OWN_ADDRESS, "192.168.1.12", "0.0.0.0", "192.168.1.12"},
        {addr("10.99.0.5"), "192.168.1.13", "0.0.0.0", "10.99.0.5"},
    };
    for (const Row& r : rows) {
        CPacketFormat p = packet("198.51.100.7", 4500, r.source);
        p.ip.patAddr = addr("10.0.0.77");
        const NavInfo info = nav.getNavInfo(&p, r.mode);
        EXPECT_EQ(info.NIP, addr("198.51.100.7")) << r.source;
        EXPECT_EQ(info.NIPPort, htons(4500));
        EXPECT_EQ(info.RIP, addr(r.source));
        EXPECT_EQ(info.RIPPort, 0);
        EXPECT_EQ(info.UID, 42u);
        EXPECT_EQ(info.PIP, addr("10.0.0.77"));
        EXPECT_EQ(info.VIP, addr(r.vip)) << r.source;
        EXPECT_EQ(info.SVIP, addr(r.svip)) << r.source;
        const uint32_t virtualAddress = info.VIP != 0 ? info.VIP : info.SVIP;
        const auto found = nav.findVirtualNavInfo(virtualAddress);
        ASSERT_TRUE(found) << r.source;
        EXPECT_EQ(found->RIP, addr(r.source));
    }
    EXPECT_TRUE(log.saw("NavInfo NIP:198.51.100.7:4500 RIP:192.168.1.10:0 VIP:10.252.0.1 UID:42 SVIP:0.0.0.0 "
                        "PIP:10.0.0.77  [VIP: 10.252.0.1]"));
    EXPECT_EQ(nav.getNNRTreeCount(), 4u);
    EXPECT_EQ(nav.GetVTreeCount(), 4u);
    EXPECT_EQ(nav.getVipUseCount(), 2u);
    EXPECT_EQ(nav.getVipFreeCount(), 260094u);
}

TEST_F(NavTest, KnownPeerKeepsItsRecordAndTakesTheNewUser) {
    CPacketFormat p = packet("198.51.100.7", 4500, "192.168.1.10", 80, 42);
    const NavInfo first = nav.getNavInfo(&p, NAV::MODE_POOL);
    p.ip.userId = 43;
    const NavInfo again = nav.getNavInfo(&p, NAV::MODE_POOL);
    EXPECT_EQ(again.VIP, first.VIP);
    EXPECT_EQ(again.UID, 43u);
    EXPECT_EQ(nav.findVirtualNavInfo(first.VIP)->UID, 43u);
    EXPECT_EQ(nav.getNNRTreeCount(), 1u);
    EXPECT_EQ(nav.getVipUseCount(), 1u);
}

TEST_F(NavTest, PeerMovingBehindNatKeepsItsAddress) {
    struct Row {
        uint32_t mode;
        const char* text;
    };
    const Row rows[] = {{NAV::MODE_OWN_ADDRESS, "Not using"}, {addr("10.99.0.5"), "Specific"}};
    for (const Row& r : rows) {
        nav.init();
        log.policyLines.clear();
        CPacketFormat before = packet("198.51.100.7", 4500, "192.168.1.10");
        const NavInfo first = nav.getNavInfo(&before, r.mode);
        CPacketFormat after = packet("203.0.113.9", 61001, "192.168.1.10", 80, 44);
        const NavInfo moved = nav.getNavInfo(&after, r.mode);
        EXPECT_EQ(moved.SVIP, first.SVIP) << r.text;
        EXPECT_EQ(moved.NIP, addr("203.0.113.9"));
        EXPECT_EQ(moved.NIPPort, htons(61001));
        EXPECT_EQ(moved.UID, 44u);
        EXPECT_TRUE(log.saw(std::string("Nat changes detected (") + r.text +
                            " FL) [198.51.100.7:4500]->[203.0.113.9:61001]."))
            << r.text;
        EXPECT_TRUE(log.saw("Final " + moved.getString())) << r.text;
        EXPECT_EQ(nav.getNNRTreeCount(), 1u) << r.text;
        EXPECT_FALSE(nav.findNnrInfo({addr("198.51.100.7"), htons(4500), addr("192.168.1.10"), 0}));
        EXPECT_TRUE(nav.findNnrInfo({addr("203.0.113.9"), htons(61001), addr("192.168.1.10"), 0}));
        EXPECT_EQ(nav.findVirtualNavInfo(first.SVIP)->NIP, addr("203.0.113.9"));
        EXPECT_EQ(nav.getVipUseCount(), 0u);  // the pool is not asked
    }
}

TEST_F(NavTest, FailuresTable) {
    // Keep-alive from an unknown peer under a pool entry: refused, nothing in the special log.
    CPacketFormat keepAlive = packet("198.51.100.7", 4500, "192.168.1.10", 893);
    EXPECT_THROW(nav.getNavInfo(&keepAlive, NAV::MODE_POOL), std::runtime_error);
    EXPECT_TRUE(log.specialLines.empty());
    EXPECT_EQ(nav.getNNRTreeCount(), 0u);

    // A peer known under a specific address whose entry now asks for a pool address.
    CPacketFormat p = packet("198.51.100.7", 4500, "192.168.1.20");
    nav.getNavInfo(&p, addr("10.99.0.5"));
    try {
        nav.getNavInfo(&p, NAV::MODE_POOL);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Protocol is not complete.");
    }

    // Exhausted pool.
    nav.initVIPAssigner(hostOrder("10.7.7.0"), hostOrder("255.255.255.252"));  // .1 to .3
    for (const char* source : {"192.168.2.1", "192.168.2.2", "192.168.2.4"}) {
        CPacketFormat q = packet("198.51.100.8", 4500, source);
        nav.getNavInfo(&q, NAV::MODE_POOL);
    }
    CPacketFormat third = packet("198.51.100.8", 4500, "192.168.2.3");
    try {
        nav.getNavInfo(&third, NAV::MODE_POOL);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[E] VIP: Address pool full or corrupt");
    }
    EXPECT_EQ(log.specialLines, std::vector<std::string>{"[E] VIP: Address pool full or corrupt"});
}

TEST_F(NavTest, ChangedSpecificAddressMovesTheVirtualEntry) {
    CPacketFormat p = packet("198.51.100.7", 4500, "192.168.1.10");
    nav.getNavInfo(&p, addr("10.99.0.5"));
    const NavInfo info = nav.getNavInfo(&p, addr("10.99.0.6"));
    EXPECT_EQ(info.SVIP, addr("10.99.0.6"));
    EXPECT_TRUE(nav.findVirtualNavInfo(addr("10.99.0.6")));
    EXPECT_FALSE(nav.findVirtualNavInfo(addr("10.99.0.5")));
    EXPECT_EQ(nav.GetVTreeCount(), 1u);
}

TEST_F(NavTest, DuplicateInsertionsAreCountedAndLogged) {
    CPacketFormat p = packet("198.51.100.7", 4500, "192.168.1.10");
    nav.insertNavInfo(&p, addr("10.99.0.5"), addr("10.99.0.5"));
    nav.insertNavInfo(&p, addr("10.99.0.6"), addr("10.99.0.6"));  // same key
    EXPECT_EQ(nav.getFaultNNRCount(), 1u);
    EXPECT_EQ(log.specialLines,
              std::vector<std::string>{"\n[12/31/26-04:30:00] [E] VIP: Duplicate NatIP [198.51.100.7]"});
    EXPECT_EQ(nav.findNnrInfo({addr("198.51.100.7"), htons(4500), addr("192.168.1.10"), 0})->SVIP,
              addr("10.99.0.5"));  // the old record stays

    CPacketFormat other = packet("203.0.113.9", 4600, "192.168.1.11");
    nav.insertNavInfo(&other, addr("10.99.0.5"), addr("10.99.0.5"));  // same virtual address
    EXPECT_EQ(nav.getFaultVCount(), 1u);
    const auto v = nav.findVirtualNavInfo(addr("10.99.0.5"));
    EXPECT_EQ(v->RIP, addr("192.168.1.10"));
    EXPECT_EQ(v->NIP, addr("203.0.113.9"));
    EXPECT_EQ(v->NIPPort, htons(4600));

    nav.resetFaultCounter();
    EXPECT_EQ(nav.getFaultNNRCount(), 0u);
    EXPECT_EQ(nav.getFaultVCount(), 0u);
}

TEST_F(NavTest, RemovalTexts) {
    CPacketFormat pooled = packet("198.51.100.7", 4500, "192.168.1.10");
    const NavInfo a = nav.getNavInfo(&pooled, NAV::MODE_POOL);
    CPacketFormat specific = packet("198.51.100.8", 4501, "192.168.1.11");
    const NavInfo b = nav.getNavInfo(&specific, addr("10.99.0.5"));

    struct Row {
        bool release;
        uint32_t address;
        uint32_t second;
        std::string text;
        std::string line;
    };
    const Row rows[] = {
        {true, 0, a.VIP, "NNR:{198.51.100.7:4500:192.168.1.10} DVIP:10.252.0.1 ",
         "Navinfo NNR:{198.51.100.7:4500:192.168.1.10} DVIP:10.252.0.1  deleted."},
        {true, 0, a.VIP, "", "Navinfo not found [T]."},
        {false, b.SVIP, 0, "SVIP:10.99.0.5 ", "Navinfo SVIP:10.99.0.5  deleted."},
    };
    for (const Row& r : rows) {
        log.policyLines.clear();
        EXPECT_EQ(nav.removeEntry(r.release, r.address, r.second), r.text);
        EXPECT_EQ(log.policyLines, std::vector<std::string>{r.line});
    }
    EXPECT_EQ(nav.GetVTreeCount(), 0u);
    EXPECT_EQ(nav.getNNRTreeCount(), 1u);  // without release only the virtual entry goes

    nav.init();
    nav.getNavInfo(&specific, addr("10.99.0.5"));
    EXPECT_EQ(nav.removeEntryViaSVIP(addr("10.99.0.5")),
              "NNR:{198.51.100.8:4501:192.168.1.11} DVIP:0.0.0.0 SVIP:10.99.0.5 ");
    EXPECT_EQ(nav.getNNRTreeCount(), 0u);
    EXPECT_EQ(nav.GetVTreeCount(), 0u);

    // The pool address comes back through releaseVip only.
    EXPECT_EQ(nav.getVipUseCount(), 1u);
    nav.releaseVip(a.VIP);
    EXPECT_EQ(nav.getVipUseCount(), 0u);
}

TEST_F(NavTest, RemovingAPeersOutsideAddressTakesAllItsRecordsAndGivesTheirAddressesBack) {
    const struct {
        const char* peer;
        uint16_t port;
        const char* source;
        uint32_t mode;
    } peers[] = {
        {"198.51.100.7", 4500, "192.168.1.10", NAV::MODE_POOL},
        {"198.51.100.7", 4501, "192.168.1.11", NAV::MODE_POOL},
        {"198.51.100.7", 4502, "192.168.1.12", NAV::MODE_OWN_ADDRESS},
        {"198.51.100.8", 4500, "192.168.1.10", NAV::MODE_POOL},
    };
    for (const auto& peer : peers) {
        CPacketFormat p = packet(peer.peer, peer.port, peer.source);
        nav.getNavInfo(&p, peer.mode);
    }
    ASSERT_EQ(nav.getNNRTreeCount(), 4u);
    ASSERT_EQ(nav.getVipUseCount(), 3u);
    const std::string text = nav.removeEntryFromNNR(addr("198.51.100.7"));
    EXPECT_EQ(text, "NNR:{198.51.100.7:4500:192.168.1.10} NNR:{198.51.100.7:4501:192.168.1.11} "
                    "NNR:{198.51.100.7:4502:192.168.1.12} ");
    EXPECT_TRUE(log.saw("Navinfo " + text + " deleted."));
    EXPECT_EQ(nav.getNNRTreeCount(), 1u);
    EXPECT_EQ(nav.GetVTreeCount(), 1u);
    EXPECT_EQ(nav.getVipUseCount(), 1u);
    EXPECT_FALSE(nav.findVirtualNavInfo(addr("192.168.1.12")));
    // The other peer keeps its record and address.
    const auto kept = nav.findNnrInfo({addr("198.51.100.8"), htons(4500), addr("192.168.1.10"), 0});
    ASSERT_TRUE(kept);
    EXPECT_EQ(nav.findVirtualNavInfo(kept->VIP)->NIP, addr("198.51.100.8"));
    EXPECT_EQ(nav.removeEntryFromNNR(addr("198.51.100.7")), "");
    EXPECT_TRUE(log.saw("Navinfo not found [198.51.100.7]."));
}

TEST_F(NavTest, InitEmptiesTheTreesAndCounters) {
    CPacketFormat p = packet("198.51.100.7", 4500, "192.168.1.10");
    nav.insertNavInfo(&p, addr("10.99.0.5"), addr("10.99.0.5"));
    nav.insertNavInfo(&p, addr("10.99.0.5"), addr("10.99.0.5"));
    nav.init();
    EXPECT_EQ(nav.getNNRTreeCount(), 0u);
    EXPECT_EQ(nav.GetVTreeCount(), 0u);
    EXPECT_EQ(nav.getFaultNNRCount(), 0u);
    EXPECT_EQ(nav.getFaultVCount(), 0u);
    nav.nav_free();
    EXPECT_EQ(nav.getVipFreeCount(), 0u);
}

TEST_F(NavTest, PoolPeerKeepsItsAddressAcrossAPortChange) {
    CPacketFormat first = packet("198.51.100.7", 4500, "192.168.1.10");
    const NavInfo given = nav.getNavInfo(&first, NAV::MODE_POOL);
    CPacketFormat neighbour = packet("198.51.100.7", 4500, "192.168.1.20");
    const NavInfo other = nav.getNavInfo(&neighbour, NAV::MODE_POOL);
    ASSERT_NE(other.VIP, given.VIP);

    CPacketFormat moved = packet("198.51.100.7", 61001, "192.168.1.10", 80, 44);
    const NavInfo after = nav.getNavInfo(&moved, NAV::MODE_POOL);
    EXPECT_EQ(after.VIP, given.VIP);
    EXPECT_EQ(after.NIPPort, htons(61001));
    EXPECT_EQ(after.UID, 44u);
    EXPECT_TRUE(log.saw("Nat changes detected (Specific FL) [198.51.100.7:4500]->[198.51.100.7:61001]."));
    EXPECT_TRUE(log.saw("Final " + after.getString()));
    EXPECT_FALSE(nav.findNnrInfo({addr("198.51.100.7"), htons(4500), addr("192.168.1.10"), 0}));
    EXPECT_EQ(nav.findVirtualNavInfo(given.VIP)->NIPPort, htons(61001));  // replies go to the new port
    EXPECT_EQ(nav.findVirtualNavInfo(other.VIP)->NIPPort, htons(4500));   // the neighbour is untouched
    EXPECT_EQ(nav.getNNRTreeCount(), 2u);
    EXPECT_EQ(nav.getVipUseCount(), 2u);

    struct Row {
        const char* what;
        const char* peer;
        uint16_t port;
        const char* source;
        bool sameAddress;
    };
    const Row rows[] = {
        {"moved again", "198.51.100.7", 61002, "192.168.1.10", true},
        {"neighbour moved", "198.51.100.7", 61003, "192.168.1.20", true},
        {"new inner address", "198.51.100.7", 61001, "192.168.1.30", false},
        {"new outside address", "203.0.113.9", 61001, "192.168.1.10", false},
    };
    for (const Row& r : rows) {
        CPacketFormat p = packet(r.peer, r.port, r.source);
        const NavInfo info = nav.getNavInfo(&p, NAV::MODE_POOL);
        const bool kept = info.VIP == given.VIP || info.VIP == other.VIP;
        EXPECT_EQ(kept, r.sameAddress) << r.what;
        EXPECT_EQ(nav.findVirtualNavInfo(info.VIP)->NIPPort, htons(r.port)) << r.what;
    }
}

TEST_F(NavTest, ReleasedPoolAddressIsNotTakenBackByAPortChange) {
    CPacketFormat first = packet("198.51.100.7", 4500, "192.168.1.10");
    const NavInfo given = nav.getNavInfo(&first, NAV::MODE_POOL);
    nav.releaseSpecificNav(given.VIP);  // the V entry goes; the NNR record stays
    nav.releaseVip(given.VIP);
    CPacketFormat moved = packet("198.51.100.7", 61001, "192.168.1.10");
    const NavInfo after = nav.getNavInfo(&moved, NAV::MODE_POOL);
    EXPECT_NE(after.VIP, given.VIP);
    EXPECT_EQ(nav.findVirtualNavInfo(after.VIP)->NIPPort, htons(61001));
    EXPECT_EQ(nav.getVipUseCount(), 1u);
}

TEST(NavLimitTest, FloodOfDistinctPeersStaysWithinTheLimits) {
    struct Row {
        uint32_t mode;
        bool varyInner;
    };
    const Row rows[] = {{NAV::MODE_POOL, false}, {NAV::MODE_POOL, true}, {NAV::MODE_OWN_ADDRESS, true}};
    for (const Row& r : rows) {
        Lines log;
        log.keep = false;
        NAV nav(log);
        nav.initVIPAssigner(hostOrder("10.252.0.0"), hostOrder("255.252.0.0"));
        NavInfo last;
        for (uint32_t i = 0; i < 100000; ++i) {
            CPacketFormat p = packet("198.51.100.7", 4500, "192.168.1.10");
            const uint32_t n = htonl(0x0B000000 + i);  // 11.0.0.0 upwards
            (r.varyInner ? p.ip.srcAddr : p.ip.tunnelPeerAddr) = n;
            last = nav.getNavInfo(&p, r.mode);
            if (i % 1000 == 0 && (nav.getNNRTreeCount() > NAV::DEFAULT_PEER_LIMIT ||
                                  nav.GetVTreeCount() > 2 * NAV::DEFAULT_PEER_LIMIT)) {
                FAIL() << "over the limit after " << i << " peers";
            }
        }
        EXPECT_EQ(nav.getNNRTreeCount(), NAV::DEFAULT_PEER_LIMIT);
        EXPECT_LE(nav.getVipUseCount(), NAV::DEFAULT_PEER_LIMIT);  // evicted peers gave theirs back
        EXPECT_EQ(nav.getVipUseCount() + nav.getVipFreeCount(), 260096u);
        EXPECT_TRUE(nav.findNnrInfo(NNRR::of(last)));                          // the newest stays
        CPacketFormat oldest = packet("198.51.100.7", 4500, "192.168.1.10");
        (r.varyInner ? oldest.ip.srcAddr : oldest.ip.tunnelPeerAddr) = htonl(0x0B000000);
        EXPECT_FALSE(nav.findNnrInfo({oldest.ip.tunnelPeerAddr, oldest.ip.tunnelPeerPort, oldest.ip.srcAddr, 0}));
        const uint32_t virtualAddress = last.VIP != 0 ? last.VIP : last.SVIP;
        EXPECT_EQ(nav.findVirtualNavInfo(virtualAddress)->RIP, last.RIP);
    }
}

TEST(NavLimitTest, EvictedRecordDoesNotFreeAnAddressSomeoneElseHolds) {
    Lines log;
    NAV nav(log, 4);
    nav.initVIPAssigner(hostOrder("10.7.7.0"), hostOrder("255.255.255.252"));  // .1 to .3
    CPacketFormat a = packet("198.51.100.1", 4500, "192.168.1.1");
    const NavInfo first = nav.getNavInfo(&a, NAV::MODE_POOL);
    // The virtual entry goes and the address is freed by hand; the record stays in the NNR tree.
    nav.removeEntry(false, first.VIP, 0);
    nav.releaseVip(first.VIP);
    for (const char* source : {"192.168.1.2", "192.168.1.3", "192.168.1.4"}) {
        CPacketFormat p = packet("198.51.100.1", 4500, source);
        nav.getNavInfo(&p, NAV::MODE_POOL);
    }
    ASSERT_EQ(nav.findVirtualNavInfo(first.VIP)->RIP, addr("192.168.1.4"));  // handed out again
    // The table is full: the next peer removes the first record, which must not free .1.
    CPacketFormat e = packet("198.51.100.1", 4500, "192.168.1.5");
    EXPECT_THROW(nav.getNavInfo(&e, NAV::MODE_POOL), std::runtime_error);
    EXPECT_FALSE(nav.findNnrInfo(NNRR::of(first)));
    EXPECT_EQ(nav.findVirtualNavInfo(first.VIP)->RIP, addr("192.168.1.4"));
    EXPECT_EQ(nav.getVipUseCount(), 3u);
}

TEST(NavConcurrencyTest, WorkersLookUpAndInsertAtOnce) {
    Lines log;
    log.keep = false;
    NAV nav(log);
    nav.initVIPAssigner(hostOrder("10.252.0.0"), hostOrder("255.252.0.0"));
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < 4; ++w) {
        workers.emplace_back([&nav, w] {
            for (uint32_t i = 0; i < 2000; ++i) {
                // One outside address per worker: the same inner address behind one outside
                // address under another port would be the same peer moving.
                CPacketFormat p = packet("198.51.100.7", 1000, "192.168.1.10");
                p.ip.tunnelPeerAddr = htonl(0xC6336407 + w);
                p.ip.srcAddr = htonl(0xC0A80000 + i % 500);
                const NavInfo info = nav.getNavInfo(&p, NAV::MODE_POOL);
                const auto found = nav.findVirtualNavInfo(info.VIP);
                if (!found || found->RIP != p.ip.srcAddr) {
                    ADD_FAILURE() << "worker " << w << " lost its record";
                    return;
                }
            }
        });
    }
    for (std::thread& t : workers) {
        t.join();
    }
    EXPECT_EQ(nav.getNNRTreeCount(), 2000u);
    EXPECT_EQ(nav.getVipUseCount(), 2000u);
}

}  // namespace
