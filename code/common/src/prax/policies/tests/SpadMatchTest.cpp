#include "policies/tests/PolicyTestSupport.h"

#include <gtest/gtest.h>

using namespace policytest;

namespace {

const std::vector<uint32_t> kHosts{ip("192.168.1.10"), ip("172.16.0.5")};

TEST(InSubnetTest, MasksAndRangesInHostOrder) {
    EXPECT_TRUE(InSubnet(ip("10.1.2.3"), ip("10.0.0.0"), ip("255.0.0.0"), false));
    EXPECT_FALSE(InSubnet(ip("11.1.2.3"), ip("10.0.0.0"), ip("255.0.0.0"), false));
    EXPECT_TRUE(InSubnet(ip("99.1.2.3"), 0, 0, false));
    // The range crosses a byte boundary: network-order words would compare wrongly.
    EXPECT_TRUE(InSubnet(ip("10.0.1.0"), ip("10.0.0.250"), ip("10.0.1.5"), true));
    EXPECT_TRUE(InSubnet(ip("10.0.0.250"), ip("10.0.0.250"), ip("10.0.1.5"), true));
    EXPECT_TRUE(InSubnet(ip("10.0.1.5"), ip("10.0.0.250"), ip("10.0.1.5"), true));
    EXPECT_FALSE(InSubnet(ip("10.0.1.6"), ip("10.0.0.250"), ip("10.0.1.5"), true));
    EXPECT_FALSE(InSubnet(ip("10.0.0.249"), ip("10.0.0.250"), ip("10.0.1.5"), true));
    EXPECT_FALSE(InSubnet(ip("11.0.0.251"), ip("10.0.0.250"), ip("10.0.1.5"), true));
}

TEST(SpadMatchTest, Selectors) {
    struct Row {
        std::string entry;
        CPacketFormat packet;
        bool match;
    };
    const std::string tail = " 0.0.0.0 forward 0 0 0";
    const Row rows[] = {
        {"prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0" + tail, packet("172.16.0.5", "10.2.3.4", 6, 1, 2), true},
        {"prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0" + tail, packet("172.16.0.6", "10.2.3.4", 6, 1, 2), false},
        {"prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0" + tail, packet("192.168.1.10", "11.2.3.4", 6), false},
        {"prax_spad 0 out 0.0.0.0/0 me/32 0 0-0 0-0" + tail, packet("8.8.8.8", "192.168.1.10", 1), true},
        // "me" with a range: one of the host addresses up to the range end.
        {"prax_spad 0 out me 192.168.1.20 0.0.0.0/0 0 0-0 0-0 0.0.0.0 forward 1 0 0", packet("192.168.1.15", "1.1.1.1", 1),
         true},
        {"prax_spad 0 out 10.0.0.250 10.0.1.5 0.0.0.0/0 0 0-0 0-0 0.0.0.0 forward 1 0 0",
         packet("10.0.1.0", "1.1.1.1", 17, 5, 5), true},
        {"prax_spad 0 out 0.0.0.0/0 10.0.0.250 10.0.1.5 0 0-0 0-0 0.0.0.0 forward 0 1 0",
         packet("1.1.1.1", "10.0.2.0", 17, 5, 5), false},
        {"prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 17 0-0 0-0" + tail, packet("1.1.1.1", "2.2.2.2", 6, 5, 5), false},
        {"prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 17 0-0 0-0" + tail, packet("1.1.1.1", "2.2.2.2", 17, 5, 5), true},
        // User ids must agree unless either is 0.
        {"prax_spad 9 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0" + tail, packet("1.1.1.1", "2.2.2.2", 1, 0, 0, 0, 9), true},
        {"prax_spad 9 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0" + tail, packet("1.1.1.1", "2.2.2.2", 1, 0, 0, 0, 8), false},
        {"prax_spad 9 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0" + tail, packet("1.1.1.1", "2.2.2.2", 1, 0, 0, 0, 0), true},
        {"prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0" + tail, packet("1.1.1.1", "2.2.2.2", 1, 0, 0, 0, 8), true},
    };
    for (const Row& row : rows) {
        const auto e = line(row.entry);
        EXPECT_EQ(e->match(nullptr, row.packet, 0, kHosts), row.match) << row.entry;
    }
}

TEST(SpadMatchTest, PortRangesInHostOrder) {
    struct Row {
        const char* ports;  // destination range of the entry
        uint16_t port;
        bool match;
    };
    const Row rows[] = {
        {"255-256", 254, false}, {"255-256", 255, true},   {"255-256", 256, true},   {"255-256", 257, false},
        {"255-256", 1, false},   {"1000-2000", 999, false}, {"1000-2000", 1000, true}, {"1000-2000", 1500, true},
        {"1000-2000", 2000, true}, {"1000-2000", 2001, false}, {"1000-2000", 1280, true}, {"1000-2000", 768, false},
        {"0-0", 65535, true},    {"443-443", 443, true},   {"443-443", 444, false},
    };
    for (const Row& row : rows) {
        const auto dst = line(std::string("prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 6 0-0 ") + row.ports +
                              " 0.0.0.0 forward 0 0 0");
        const auto src = line(std::string("prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 17 ") + row.ports +
                              " 0-0 0.0.0.0 forward 0 0 0");
        EXPECT_EQ(dst->match(nullptr, packet("1.1.1.1", "2.2.2.2", 6, 40000, row.port), 0, kHosts), row.match)
            << row.ports << " " << row.port;
        EXPECT_EQ(src->match(nullptr, packet("1.1.1.1", "2.2.2.2", 17, row.port, 40000), 0, kHosts), row.match)
            << row.ports << " " << row.port;
    }
}

// The parsed view of a non-first fragment reads its "ports" from payload bytes; here they
// look like the entry's own ports.
CPacketFormat laterFragment(const char* src, const char* dst, uint8_t protocol, uint16_t fragment,
                            uint16_t srcPort, uint16_t dstPort) {
    CPacketFormat p = packet(src, dst, protocol, 0, 0, fragment);
    p.ip.srcPort = htons(srcPort);
    p.ip.dstPort = htons(dstPort);
    return p;
}

TEST(SpadMatchTest, NonFirstFragmentsNeverMatchEntriesThatNamePorts) {
    const std::string tail = " 0.0.0.0 forward 0 0 0";
    const std::string web = "prax_spad 0 out 0.0.0.0/0 10.0.0.0/8 6 0-0 443-443" + tail;
    const std::string dns = "prax_spad 0 out 0.0.0.0/0 10.0.0.0/8 17 53-53 0-0" + tail;
    const std::string tcp = "prax_spad 0 out 0.0.0.0/0 10.0.0.0/8 6 0-0 0-0" + tail;
    const std::string any = "prax_spad 0 out 0.0.0.0/0 10.0.0.0/8 0 0-0 0-0" + tail;
    const uint16_t moreFragments = 0x2000;
    const uint16_t laterOffset = 185;  // 1,480 bytes
    struct Row {
        const char* what;
        const std::string& entry;
        CPacketFormat packet;
        bool match;
    };
    const Row rows[] = {
        {"first fragment: ports checked", web, packet("1.1.1.1", "10.0.0.1", 6, 5000, 443, moreFragments), true},
        {"first fragment, other port", web, packet("1.1.1.1", "10.0.0.1", 6, 5000, 80, moreFragments), false},
        {"later TCP fragment, destination ports", web,
         laterFragment("1.1.1.1", "10.0.0.1", 6, moreFragments | laterOffset, 5000, 443), false},
        {"last TCP fragment", web, laterFragment("1.1.1.1", "10.0.0.1", 6, laterOffset, 5000, 443), false},
        {"later UDP fragment, source ports", dns, laterFragment("1.1.1.1", "10.0.0.1", 17, laterOffset, 53, 53),
         false},
        // An entry without ports takes non-first fragments on addresses and protocol.
        {"later fragment, no ports named", tcp, laterFragment("1.1.1.1", "10.0.0.1", 6, laterOffset, 1, 2), true},
        {"later fragment elsewhere", tcp, laterFragment("1.1.1.1", "11.0.0.1", 6, laterOffset, 1, 2), false},
        {"later fragment, other protocol", tcp, laterFragment("1.1.1.1", "10.0.0.1", 17, laterOffset, 1, 2), false},
        {"later ICMP fragment", any, packet("1.1.1.1", "10.0.0.1", 1, 0, 0, laterOffset), true},
    };
    for (const Row& row : rows) {
        const auto e = line(row.entry);
        EXPECT_EQ(e->match(nullptr, row.packet, 0, kHosts), row.match) << row.what;
    }
}

TEST(SpadMatchTest, TunnelPeerOfInboundEntries) {
    const std::string head = "prax_spad 0 in 10.0.0.0/8 me/32 0 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 00 none 00 ";
    const CPacketFormat inner = packet("10.0.0.7", "192.168.1.10", 1);
    struct Row {
        std::string nat;
        uint32_t outer;
        bool match;
    };
    const Row rows[] = {
        {"0.0.0.0", ip("203.0.113.9"), true},            // any peer
        {"255.255.255.255", ip("10.0.0.7"), true},       // no translation: the inner source
        {"255.255.255.255", ip("203.0.113.9"), false},
        {"203.0.113.9", ip("203.0.113.9"), true},        // that one translated address
        {"203.0.113.9", ip("203.0.113.8"), false},
        {"203.0.113.9", 0, true},                         // lookups give no outer source
    };
    for (const Row& row : rows) {
        const auto e = line(head + row.nat + " 40");
        EXPECT_EQ(e->match(nullptr, inner, row.outer, kHosts), row.match) << row.nat;
    }
    // Outbound entries have no tunnel peer to check.
    const auto out = line("prax_spad 0 out 10.0.0.0/8 me/32 0 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 00 none 00 "
                          "203.0.113.9 40");
    EXPECT_TRUE(out->match(nullptr, inner, ip("1.2.3.4"), kHosts));
}

TEST(SpadMatchTest, PrintTexts) {
    resetPolSerialNumber();
    auto e = line("prax_spad 5 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0 0.0.0.0 forward 0 0 0");
    e->policyId = 31;
    std::string text = "x";
    EXPECT_TRUE(e->match(&text, packet("1.1.1.1", "2.2.2.2", 1), 0, kHosts));
    EXPECT_EQ(text, "x PID-31 PNO-0 UID:5 M");
    EXPECT_FALSE(e->match(&text, packet("1.1.1.1", "2.2.2.2", 1, 0, 0, 0, 4), 0, kHosts));
    EXPECT_EQ(text, "x PID-31 PNO-0 UID:5 M");
    text.clear();
    e->Print(text, true, false);
    EXPECT_EQ(text, " PID-31 PNO-0 H");
}

}  // namespace
