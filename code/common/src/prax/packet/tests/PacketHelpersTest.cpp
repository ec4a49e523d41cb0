#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"
#include "packet/PacketHelpers.h"
#include "packet/PraxError.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace praxtest;

namespace {

uint16_t stored(const Bytes& b) {
    return get_crc16_cksum(b.data(), b.size());
}

TEST(ChecksumTest, PublishedExamples) {
    // RFC 1071 section 3: words 0001 f203 f4f5 f6f7 sum to ddf2, checksum 220d.
    const Bytes rfc = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t sum = stored(rfc);
    EXPECT_EQ(Bytes({static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)}), Bytes({0x22, 0x0d}));
    // A captured IPv4 header with checksum b861.
    Bytes header = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                    0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7};
    sum = stored(header);
    EXPECT_EQ(Bytes({static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)}), Bytes({0xb8, 0x61}));
    header[10] = 0xb8;
    header[11] = 0x61;
    EXPECT_EQ(stored(header), 0);
    // An odd trailing byte counts as if followed by a zero byte.
    EXPECT_EQ(stored({0x12, 0x34, 0x56}), stored({0x12, 0x34, 0x56, 0x00}));
    // Long data: the sum passes 32 bits. Expected bytes from an independent Python sum.
    Bytes ones(140000, 0xFF);
    EXPECT_EQ(stored(ones), 0);
    Bytes pattern(300001);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(i * 7);
    }
    sum = stored(pattern);
    EXPECT_EQ(Bytes({static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)}), Bytes({0x55, 0x2c}));
}

TEST(InSubnetTest, MaskAndRange) {
    struct Row {
        const char* address;
        const char* base;
        const char* second;
        bool range;
        bool expected;
    };
    const Row rows[] = {
        {"10.1.2.3", "10.1.0.0", "255.255.0.0", false, true},
        {"10.2.2.3", "10.1.0.0", "255.255.0.0", false, false},
        {"1.2.3.4", "9.9.9.9", "0.0.0.0", false, true},
        {"10.0.0.5", "10.0.0.1", "10.0.0.9", true, true},
        {"10.0.0.9", "10.0.0.1", "10.0.0.9", true, true},
        {"10.0.1.0", "10.0.0.1", "10.0.0.255", true, false},
        {"9.255.255.255", "10.0.0.0", "10.0.0.255", true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(InSubnet(addr(row.address), addr(row.base), addr(row.second), row.range), row.expected)
            << row.address << " " << row.base << " " << row.second;
    }
}

TEST(SmallHelpersTest, TextAndOrder) {
    char hex[9];
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F, 0x10};
    BuffToHexStr(hex, bytes, 4);
    EXPECT_STREQ(hex, "00ab7f10");
    EXPECT_EQ(getString("abcdef", 3), "abc");
    EXPECT_EQ(getString("ab", 10), "ab");
    EXPECT_EQ(Myntohl(htonl(0x01020304)), 0x01020304u);
    EXPECT_TRUE(qcl::contains(std::vector<int>{1, 2, 3}, 2));
    EXPECT_FALSE(qcl::contains(std::vector<int>{1, 2, 3}, 4));
}

TEST(ErrorTextTest, NamesWithLeadingBlankAndPadding) {
    struct Row {
        int code;
        const char* name;
    };
    const Row rows[] = {{0, "OK"}, {6, "PRAX_INTEGRITY_ERR"}, {20, "PRAX_DECAPSULATED_CHECKAND_FILL_FAIL"},
                        {39, "PRAX_BEHIND_NAT_BUT_NO_VIRTUAL_IP_IS_ALLOWED"}, {44, "PRAX_DECRYPT_ERR"},
                        {45, "PRAX_SEQUENCE_EXHAUSTED"}};
    for (const auto& row : rows) {
        char text[PRAX_ERROR_TEXT_SIZE];
        k_getErrorMessage(row.code, text);
        const std::string value(text);
        EXPECT_EQ(value.size(), PRAX_ERROR_TEXT_SIZE - 2);
        EXPECT_EQ(value.substr(0, std::string(row.name).size() + 2), std::string(" ") + row.name + " ");
        EXPECT_EQ(value.find_last_not_of(' '), std::string(row.name).size());
    }
    for (int code : {-1, static_cast<int>(LAST_ERR_CODE), 99}) {
        char text[PRAX_ERROR_TEXT_SIZE] = "untouched";
        k_getErrorMessage(code, text);
        EXPECT_STREQ(text, "untouched");
    }
}

// TCP checksum of the packet in `p` computed from scratch, independently of the helpers.
uint16_t tcpChecksumOf(const Bytes& p) {
    const std::size_t ihl = (p[0] & 0x0F) * 4;
    const std::size_t total = p[2] << 8 | p[3];
    Bytes pseudo(p.begin() + 12, p.begin() + 20);
    pseudo.push_back(0);
    pseudo.push_back(p[9]);
    pseudo.push_back(static_cast<uint8_t>((total - ihl) >> 8));
    pseudo.push_back(static_cast<uint8_t>(total - ihl));
    pseudo.insert(pseudo.end(), p.begin() + static_cast<long>(ihl), p.begin() + static_cast<long>(total));
    if (pseudo.size() % 2) pseudo.push_back(0);
    return get_crc16_cksum(pseudo.data(), pseudo.size());
}

Bytes tcpSyn(std::size_t length, const Bytes& options, uint8_t flags = 0x02) {
    Bytes p = makeIpPacket(length, 6, 5);
    p[32] = static_cast<uint8_t>(((20 + options.size()) / 4) << 4);
    p[33] = flags;
    std::copy(options.begin(), options.end(), p.begin() + 40);
    p[36] = p[37] = 0;
    const uint16_t sum = tcpChecksumOf(p);
    std::memcpy(&p[36], &sum, 2);
    return p;
}

Bytes rewrite(const Bytes& packet, const std::function<void(_ETH_REQUEST*)>& change) {
    _ETH_REQUEST* request = makeRequest(packet);
    change(request);
    Bytes out = packetOf(request);
    ReleaseRequest(request);
    return out;
}

TEST(AddressRewriteTest, RepairsChecksums) {
    const uint32_t next = addr("172.16.5.6");
    // TCP, odd length: IP and TCP checksums valid afterwards.
    Bytes tcp = tcpSyn(61, {});
    Bytes out = rewrite(tcp, [&](_ETH_REQUEST* r) { SetPacketSrcAddr(r, next); });
    EXPECT_EQ(std::memcmp(&out[12], &next, 4), 0);
    EXPECT_EQ(get_crc16_cksum(out.data(), 20), 0);
    EXPECT_EQ(tcpChecksumOf(out), 0);
    // UDP: checksum 0.
    Bytes udp = makeIpPacket(64, 17, 2);
    udp[26] = 0x12;
    out = rewrite(udp, [&](_ETH_REQUEST* r) { SetPacketDstAddr(r, next); });
    EXPECT_EQ(std::memcmp(&out[16], &next, 4), 0);
    EXPECT_EQ(out[26] | out[27], 0);
    EXPECT_EQ(get_crc16_cksum(out.data(), 20), 0);
    // Non-first TCP fragment: only the IP checksum changes.
    Bytes fragment = tcp;
    fragment[7] = 0x03;
    out = rewrite(fragment, [&](_ETH_REQUEST* r) { SetPacketSrcAddr(r, next); });
    EXPECT_EQ(get_crc16_cksum(out.data(), 20), 0);
    EXPECT_EQ(Bytes(out.begin() + 20, out.end()), Bytes(fragment.begin() + 20, fragment.end()));
    // IP options: the checksum covers the whole header.
    Bytes options = makeIpPacket(48, 17, 3);
    options[0] = 0x46;
    options[20] = options[21] = options[22] = options[23] = 1;
    out = rewrite(options, [&](_ETH_REQUEST* r) { SetPacketDstAddr(r, next); });
    EXPECT_EQ(get_crc16_cksum(out.data(), 24), 0);
}

TEST(AddressRewriteTest, FirstFragmentChecksumStaysRightForTheWholeSegment) {
    const uint32_t next = addr("172.16.5.6");
    Bytes whole = tcpSyn(300, {});
    // First fragment: the first 100 bytes, more-fragments set.
    Bytes first(whole.begin(), whole.begin() + 100);
    first[2] = 0;
    first[3] = 100;
    first[6] = 0x20;
    Bytes out = rewrite(first, [&](_ETH_REQUEST* r) { SetPacketSrcAddr(r, next); });
    Bytes rebuilt = whole;
    std::memcpy(&rebuilt[12], &next, 4);
    std::copy(out.begin() + 20, out.begin() + 40, rebuilt.begin() + 20);
    EXPECT_EQ(tcpChecksumOf(rebuilt), 0);
}

struct MssCase {
    const char* name;
    Bytes options;
    uint8_t flags;
    int expectedAt;  // offset of the MSS value in the options, -1: packet unchanged
    uint16_t expected;
};

TEST(SetPacketMssTest, LowersOnlyTheMssOptionOfSyns) {
    const std::vector<MssCase> rows = {
        {"MSS first", {2, 4, 0x05, 0xb4}, 0x02, 2, 1300},
        {"MSS after NOP and window scale", {1, 3, 3, 7, 2, 4, 0x05, 0xb4}, 0x02, 6, 1300},
        {"MSS at odd offset", {1, 2, 4, 0x05, 0xb4, 0, 0, 0}, 0x02, 3, 1300},
        {"SYN-ACK", {2, 4, 0x05, 0xb4}, 0x12, 2, 1300},
        {"already smaller", {2, 4, 0x04, 0x00}, 0x02, -1, 0},
        {"equal", {2, 4, 0x05, 0x14}, 0x02, -1, 0},
        {"ACK", {2, 4, 0x05, 0xb4}, 0x10, -1, 0},
        {"no MSS option", {1, 1, 1, 0}, 0x02, -1, 0},
        {"end of options first", {0, 0, 2, 4, 0x05, 0xb4, 0, 0}, 0x02, -1, 0},
        {"zero option length", {3, 0, 2, 4, 0x05, 0xb4, 0, 0}, 0x02, -1, 0},
        {"option past header", {1, 1, 1, 1, 1, 3, 5, 0}, 0x02, -1, 0},
        {"MSS cut at header end", {1, 1, 2, 4}, 0x02, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes packet = tcpSyn(80, row.options, row.flags);
        const Bytes out = rewrite(packet, [](_ETH_REQUEST* r) { SetPacketMss(r, htons(1300)); });
        if (row.expectedAt < 0) {
            EXPECT_EQ(out, packet);
            continue;
        }
        const std::size_t at = 40 + static_cast<std::size_t>(row.expectedAt);
        EXPECT_EQ((out[at] << 8 | out[at + 1]), row.expected);
        EXPECT_EQ(tcpChecksumOf(out), 0);
        Bytes rest = out;
        rest[at] = packet[at];
        rest[at + 1] = packet[at + 1];
        rest[36] = packet[36];
        rest[37] = packet[37];
        EXPECT_EQ(rest, packet);
    }
}

TEST(SetPacketMssTest, FirstFragmentChecksumStaysRightForTheWholeSegment) {
    const Bytes whole = tcpSyn(400, {1, 2, 4, 0x05, 0xb4, 0, 0, 0});
    Bytes first(whole.begin(), whole.begin() + 120);
    first[2] = 0;
    first[3] = 120;
    first[6] = 0x20;
    const Bytes out = rewrite(first, [](_ETH_REQUEST* r) { SetPacketMss(r, htons(1300)); });
    EXPECT_EQ((out[43] << 8 | out[44]), 1300);
    Bytes rebuilt = whole;
    std::copy(out.begin() + 20, out.begin() + 48, rebuilt.begin() + 20);
    EXPECT_EQ(tcpChecksumOf(rebuilt), 0);
}

TEST(SetPacketMssTest, LeavesShortAndBrokenPacketsAlone) {
    Bytes packet = tcpSyn(80, {2, 4, 0x05, 0xb4});
    Bytes longHeader = tcpSyn(70, {2, 4, 0x05, 0xb4});
    longHeader[32] = 0xF0;  // 60-byte TCP header in a 50-byte segment
    EXPECT_EQ(rewrite(longHeader, [](_ETH_REQUEST* r) { SetPacketMss(r, htons(1300)); }), longHeader);
    Bytes fragment = packet;
    fragment[7] = 1;
    EXPECT_EQ(rewrite(fragment, [](_ETH_REQUEST* r) { SetPacketMss(r, htons(1300)); }), fragment);
    Bytes udp = packet;
    udp[9] = 17;
    EXPECT_EQ(rewrite(udp, [](_ETH_REQUEST* r) { SetPacketMss(r, htons(1300)); }), udp);
}

}  // namespace
