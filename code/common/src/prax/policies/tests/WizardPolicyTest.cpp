#include "policies/ClientWizardPolicyQuadRouter.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quilox::ModernPolicy;
using Router = ClientWizardPolicyQuadRouter;

constexpr std::uint32_t T = 40;

ModernPolicy tunnel(const std::string& source, const std::string& destination) {
    ModernPolicy p;
    p.policy_id = 9;
    p.is_enable = 1;
    p.policy_type = 1;
    p.direction_type = 0;
    p.protocol_type = 6;
    p.source_tunnel_type = source.rfind("Me", 0) == 0 ? 0 : 3;  // "Me": the host
    p.destination_tunnel_type = 3;
    ModernPolicy::setText(p.source_tunnel_value, source);
    ModernPolicy::setText(p.destination_tunnel_value, destination);
    ModernPolicy::setText(p.source_port, "1000-2000");
    ModernPolicy::setText(p.destination_port, "443");
    const std::string cipherKey = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    std::memcpy(p.encryption_key, cipherKey.data(), cipherKey.size());
    const std::string hashKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    std::memcpy(p.integrity_key, hashKey.data(), hashKey.size());
    p.encryption_algorithm = 0x1004;
    p.integrity_algorithm = 0x5005;
    p.must_compress = 1;
    p.tunnel_id = T;
    p.detail_destination_tunnel_type = 1;
    p.detail_destination_tunnel_value = 0xC0000202;  // 192.0.2.2, the gateway
    return p;
}

std::vector<GSPADItem> expand(const std::vector<ModernPolicy>& records, std::vector<std::uint32_t> hosts = {}) {
    Router router(std::move(hosts));
    std::vector<GSPADItem> items;
    router.createCorrectWizardPolicyBuffer(records, items);
    return items;
}

// (direction, algorithm is apply, spi)
struct Shape {
    std::uint32_t direction;
    bool apply;
    std::uint32_t spi;
};

void expectShape(const std::vector<GSPADItem>& items, const std::vector<Shape>& shape) {
    ASSERT_EQ(items.size(), shape.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].direction, shape[i].direction) << i;
        EXPECT_EQ(items[i].algorithm != 0 && items[i].algorithm != 0xFFFFFFFFu, shape[i].apply) << i;
        EXPECT_EQ(items[i].spi, shape[i].spi) << i;
    }
}

TEST(WizardPolicy, DisabledRecordGivesNothing) {
    auto record = tunnel("Me", "198.51.100.0/24");
    record.is_enable = 0;
    EXPECT_TRUE(expand({record}).empty());
}

TEST(WizardPolicy, TunnelFromTheHostIsAQuad) {
    const auto items = expand({tunnel("Me", "198.51.100.0/24")});
    expectShape(items, {{0, false, 0}, {1, true, T}, {0, true, T + 1}, {1, false, 0}});
    const GSPADItem& out = items[1];
    EXPECT_EQ(out.srcMode, 0);  // the host
    EXPECT_EQ(out.dstMode, 2);
    EXPECT_EQ(out.dstAddr, 0xC6336400u);
    EXPECT_EQ(out.dstMask, 0xFFFFFF00u);
    EXPECT_EQ(out.protocol, 6u);
    EXPECT_EQ(out.srcPortFrom, 1000u);
    EXPECT_EQ(out.srcPortTo, 2000u);
    EXPECT_EQ(out.dstPortFrom, 443u);
    EXPECT_EQ(out.algorithm, 0x5005u << 16 | 0x1004u);
    EXPECT_EQ(out.compression, 1);
    EXPECT_EQ(out.cipherKey[0], 0x00);
    EXPECT_EQ(out.cipherKey[10], 0xAA);
    EXPECT_EQ(out.cipherKey[31], 0xFF);
    EXPECT_EQ(out.cipherKey[32], 0x00);
    EXPECT_EQ(out.hashKey[0], 0x0F);  // the bytes the text spells, as for the cipher key
    EXPECT_EQ(out.hashKey[15], 0xF0);
    EXPECT_EQ(out.hashKey[16], 0x00);
    EXPECT_EQ(out.outerSrcMode, 2);
    EXPECT_EQ(out.outerDstMode, 1);
    EXPECT_EQ(out.outerDstAddr, 0xC0000202u);
    const GSPADItem& back = items[2];  // inbound, swapped: ports and addresses exchanged
    EXPECT_EQ(back.srcMode, 2);
    EXPECT_EQ(back.dstMode, 0);
    EXPECT_EQ(back.srcPortFrom, 443u);
    EXPECT_EQ(back.dstPortFrom, 1000u);
    EXPECT_EQ(items[0].outerDstMode, 0);  // inbound items carry no outer addresses
}

TEST(WizardPolicy, SourceFoundAmongTheHostAddressesIsLocal) {
    const std::uint32_t host = htonl(0x0A000005);  // 10.0.0.5
    expectShape(expand({tunnel("10.0.0.0/24", "198.51.100.7")}, {host}),
                {{0, false, 0}, {1, true, T}, {0, true, T + 1}, {1, false, 0}});
    expectShape(expand({tunnel("10.9.0.0/24", "198.51.100.7")}, {host}),
                {{0, true, T}, {1, false, 0}, {0, false, 0}, {1, true, T + 1}});
    auto detail = tunnel("10.9.0.0/24", "198.51.100.7");
    detail.detail_source_tunnel_value = 0x0A000005;
    expectShape(expand({detail}, {host}), {{0, false, 0}, {1, true, T}, {0, true, T + 1}, {1, false, 0}});
}

TEST(WizardPolicy, BothDirectionsOfUdpAreEightItems) {
    auto record = tunnel("Me", "198.51.100.0/24");
    record.direction_type = 4;
    record.protocol_type = 17;
    const auto items = expand({record});
    ASSERT_EQ(items.size(), 8u);
    std::vector<std::uint32_t> spis;
    for (const auto& item : items) {
        if (item.spi != 0) spis.push_back(item.spi);
    }
    EXPECT_EQ(spis, (std::vector<std::uint32_t>{T, T + 1, T + 2, T + 3}));
    record.protocol_type = 1;
    EXPECT_EQ(expand({record}).size(), 4u);
}

TEST(WizardPolicy, FirewallPairs) {
    struct Case {
        std::uint8_t direction, protocol;
        std::size_t count;
        bool forward;
    };
    for (const Case& c : {Case{3, 17, 0, false}, Case{1, 6, 4, true}, Case{2, 1, 2, false}, Case{4, 17, 8, true},
                          Case{5, 6, 8, false}, Case{7, 17, 2, true}, Case{8, 1, 2, false}}) {
        auto record = tunnel("10.0.0.0/8", "198.51.100.0/24");
        record.policy_type = 3;
        record.direction_type = c.direction;
        record.protocol_type = c.protocol;
        const auto items = expand({record});
        ASSERT_EQ(items.size(), c.count) << int(c.direction) << "/" << int(c.protocol);
        for (const auto& item : items) {
            EXPECT_EQ(item.algorithm, c.forward ? 0u : 0xFFFFFFFFu);
            EXPECT_EQ(item.spi, 0u);
        }
    }
    // Firewall records of direction 1 take their ports the other way round.
    auto record = tunnel("10.0.0.0/8", "198.51.100.0/24");
    record.policy_type = 3;
    record.direction_type = 1;
    const auto items = expand({record});
    EXPECT_EQ(items[0].srcMode, 2);
    EXPECT_EQ(items[0].srcAddr, 0xC6336400u);  // swapped addresses ...
    EXPECT_EQ(items[0].srcPortFrom, 1000u);    // ... with the source port text
}

TEST(WizardPolicy, NatAndVirtualAddressOfForwardItems) {
    auto record = tunnel("Me", "198.51.100.0/24");
    record.allow_nat = 1;
    record.virtual_ip_type = 2;
    record.virtual_ip_value = htonl(0x0A0B0C0D);
    const auto items = expand({record});
    EXPECT_EQ(items[0].expectedPeer, 0xFFFFFFFFu);
    EXPECT_EQ(items[0].virtualAddr, 0x0A0B0C0Du);
    record.virtual_ip_type = 0;
    EXPECT_EQ(expand({record})[0].virtualAddr, 0xFFFFFFFFu);
}

TEST(WizardPolicy, TunnelValues) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t address, maskOrEnd;
        std::uint8_t range;
    };
    for (const Case& c : {
             Case{"3325256704", true, 0xC6336400u, 0xFFFFFFFFu, 0},
             Case{"198.51.100.0", true, 0xC6336400u, 0xFFFFFFFFu, 0},
             Case{"3325256704/24", true, 0xC6336400u, 0xFFFFFF00u, 0},
             Case{"10.0.0.0/8", true, 0x0A000000u, 0xFF000000u, 0},
             Case{"0.0.0.0/0", true, 0, 0, 0},
             Case{"10.0.0.1/32", true, 0x0A000001u, 0xFFFFFFFFu, 0},
             Case{"10.0.0.1-10.0.1.0", true, 0x0A000001u, 0x0A000100u, 1},
             Case{"4294967295-4294967040", true, 0xFFFFFFFFu, 0xFFFFFF00u, 0},
             Case{"10.0.0.0/33", false, 0, 0, 0},
             Case{"10.0.0.0/", false, 0, 0, 0},
             Case{"4294967296", false, 0, 0, 0},
             Case{"10.0.0.256", false, 0, 0, 0},
             Case{"", false, 0, 0, 0},
             Case{"host.example", false, 0, 0, 0},
         }) {
        const auto selector = Router::getTunnelValueIPSubNet(c.text);
        ASSERT_EQ(selector.has_value(), c.valid) << c.text;
        if (!selector) continue;
        EXPECT_EQ(selector->address, c.address) << c.text;
        EXPECT_EQ(selector->maskOrEnd, c.maskOrEnd) << c.text;
        EXPECT_EQ(selector->range, c.range) << c.text;
    }
}

TEST(WizardPolicy, PrefixMasksInNetworkOrder) {
    struct Case {
        unsigned prefix;
        const char* mask;
    };
    for (const Case& c : {Case{0, "0.0.0.0"}, Case{1, "128.0.0.0"}, Case{8, "255.0.0.0"}, Case{23, "255.255.254.0"},
                          Case{31, "255.255.255.254"}, Case{32, "255.255.255.255"}}) {
        EXPECT_EQ(Router::cidrToNetworkMask(c.prefix), inet_addr(c.mask)) << c.prefix;
    }
    auto record = tunnel("Me", "198.51.100.0/24");
    EXPECT_EQ(Router::properTidNumber(record), T + 2);
}

TEST(WizardPolicy, PortTexts) {
    EXPECT_EQ(Router::getProtocolPort("53")->from, 53u);
    EXPECT_EQ(Router::getProtocolPort("53")->to, 53u);
    EXPECT_EQ(Router::getProtocolPort("1000-2000")->to, 2000u);
    EXPECT_EQ(Router::getProtocolPort("")->to, 0u);
    EXPECT_FALSE(Router::getProtocolPort("70000"));
    EXPECT_FALSE(Router::getProtocolPort("80-"));
    EXPECT_FALSE(Router::getProtocolPort("http"));
}

TEST(WizardPolicy, UnreadableRecordsAreLeftOutAndTheRestKept) {
    Router router;
    std::vector<GSPADItem> items;
    auto badPrefix = tunnel("Me", "198.51.100.0/33");
    badPrefix.policy_id = 1;
    auto badKey = tunnel("Me", "198.51.100.0/24");
    badKey.policy_id = 2;
    badKey.encryption_key[5] = 'x';
    auto oddKey = tunnel("Me", "198.51.100.0/24");
    oddKey.policy_id = 3;
    oddKey.integrity_key[31] = 0;
    auto badPort = tunnel("Me", "198.51.100.0/24");
    badPort.policy_id = 4;
    ModernPolicy::setText(badPort.destination_port, "65536");
    router.createCorrectWizardPolicyBuffer({badPrefix, badKey, tunnel("Me", "192.0.2.0/24"), oddKey, badPort},
                                           items);
    EXPECT_EQ(items.size(), 4u);
    ASSERT_EQ(router.rejected().size(), 4u);
    EXPECT_EQ(router.rejected()[0].rfind("policy 1: ", 0), 0u);
    EXPECT_EQ(router.rejected()[1].rfind("policy 2: ", 0), 0u);
    EXPECT_EQ(router.rejected()[3].rfind("policy 4: ", 0), 0u);
}

}  // namespace
