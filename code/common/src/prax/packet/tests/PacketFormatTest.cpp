#include "packet/EthRequest.h"
#include "packet/PacketFormat.h"
#include "packet/TunnelRecognizer.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace praxtest;

namespace {

struct ParseCase {
    const char* name;
    std::function<void(Bytes&)> change;
    uint32_t frameLength;  // 0: the packet's length + 14
    bool parses;
};

void setTotal(Bytes& p, uint16_t total) {
    p[2] = static_cast<uint8_t>(total >> 8);
    p[3] = static_cast<uint8_t>(total);
}

TEST(CheckAndFillTest, AcceptsOnlyConsistentIpv4Lengths) {
    const std::vector<ParseCase> rows = {
        {"0x45 and 1500", [](Bytes&) {}, 0, true},
        {"0x4F with room for options", [](Bytes& p) { p[0] = 0x4F; }, 0, true},
        {"total 1501", [](Bytes& p) { p.push_back(0); setTotal(p, 1501); }, 1514, false},
        {"total 19", [](Bytes& p) { setTotal(p, 19); }, 0, false},
        {"version/IHL 0x44", [](Bytes& p) { p[0] = 0x44; }, 0, false},
        {"version/IHL 0x50", [](Bytes& p) { p[0] = 0x50; }, 0, false},
        {"total beyond captured", [](Bytes&) {}, 14 + 1000, false},
        {"header longer than total", [](Bytes& p) { p[0] = 0x4F; setTotal(p, 40); }, 0, false},
        {"TCP header cut", [](Bytes& p) { p[9] = 6; setTotal(p, 39); }, 0, false},
        {"UDP header cut", [](Bytes& p) { p[9] = 17; setTotal(p, 27); }, 0, false},
        {"UDP header whole", [](Bytes& p) { p[9] = 17; setTotal(p, 28); }, 0, true},
        {"non-first TCP fragment of 8 bytes", [](Bytes& p) { p[9] = 6; p[7] = 0x10; setTotal(p, 28); }, 0, true},
        {"frame shorter than link header", [](Bytes&) {}, 10, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes packet = makeIpPacket(1500, 17, 1);
        row.change(packet);
        _ETH_REQUEST* request = makeRequest(packet);
        if (row.frameLength != 0) {
            request->frame->frameLength = row.frameLength;
        }
        CPacketFormat format;
        EXPECT_EQ(format.CheckAndFill(request), row.parses);
        ReleaseRequest(request);
    }
}

TEST(CheckAndFillTest, FillsIpv4FieldsAndKeepsPatAddress) {
    Bytes packet = makeIpPacket(60, 6, 1);
    packet[20] = 0x12;
    packet[21] = 0x34;
    packet[22] = 0x00;
    packet[23] = 0x50;
    _ETH_REQUEST* request = makeRequest(packet);
    request->frame->marker = ETH_MARKER_ROUTED;
    CPacketFormat format;
    format.ip.patAddr = 0x01020304;
    format.ip.userId = 9;
    format.ip.tunnelPeerAddr = 5;
    ASSERT_TRUE(format.CheckAndFill(request));
    EXPECT_FALSE(format.captured);
    EXPECT_EQ(format.linkType, ETH_TYPE_IPV4);
    EXPECT_EQ(format.ip.totalLength, 60);
    EXPECT_EQ(format.ip.protocol, 6);
    EXPECT_EQ(format.ip.srcAddr, addr("10.1.2.3"));
    EXPECT_EQ(format.ip.dstAddr, addr("10.9.8.7"));
    EXPECT_EQ(format.ip.srcPort, htons(0x1234));
    EXPECT_EQ(format.ip.dstPort, htons(80));
    EXPECT_EQ(format.ip.userId, 0u);
    EXPECT_EQ(format.ip.tunnelPeerAddr, 0u);
    EXPECT_EQ(format.ip.patAddr, 0x01020304u);
    ReleaseRequest(request);
}

TEST(CheckAndFillTest, ArpAndOtherLinkTypes) {
    _ETH_REQUEST* request = makeRequest(Bytes(28, 0));
    uint8_t* frame = request->frame->frame;
    frame[12] = 0x08;
    frame[13] = 0x06;
    uint8_t* arp = frame + 14;
    arp[7] = 2;
    const uint32_t sender = addr("192.168.1.1");
    std::memcpy(arp + 14, &sender, 4);
    CPacketFormat format;
    ASSERT_TRUE(format.CheckAndFill(request));
    EXPECT_EQ(format.arp.operation, htons(2));
    EXPECT_EQ(format.arp.senderAddr, sender);
    request->frame->frameLength = 14 + 20;
    EXPECT_FALSE(format.CheckAndFill(request));
    frame[12] = 0x86;
    frame[13] = 0xDD;
    EXPECT_TRUE(format.CheckAndFill(request));
    EXPECT_EQ(format.linkType, 0x86DD);
    ReleaseRequest(request);
}

TEST(RequestTest, DuplicatesAndRelease) {
    _ETH_REQUEST* request = makeRequest(makeIpPacket(100, 17, 4));
    request->frame->marker = ETH_MARKER_GENERATED;
    _ETH_REQUEST* full = DuplicateRequest(request);
    _ETH_REQUEST* head = DuplicateRequestForFragment(request);
    EXPECT_EQ(std::memcmp(full->frame, request->frame, sizeof(_ETH_FRAME)), 0);
    EXPECT_EQ(std::memcmp(head->frame, request->frame, ETH_FRAGMENT_COPY), 0);
    EXPECT_EQ(RequestPacket(head)[20], 0);
    EXPECT_NE(RequestPacket(request)[20], 0);
    ReleaseRequest(full);
    ReleaseRequest(head);
    ReleaseRequest(request);
    EXPECT_EQ(request, nullptr);
    ReleaseRequest(request);
}

TEST(RequestTest, FrameAccessors) {
    Bytes packet = makeIpPacket(100, 17, 4);
    packet[6] = 0x20 | 0x01;  // more fragments, offset 0x100 units
    packet[7] = 0x00;
    _ETH_REQUEST* request = makeRequest(packet);
    EXPECT_EQ(GetIpTotalLength(request), 100);
    EXPECT_EQ(GetFragmentOffset(request), 0x100 * 8);
    EXPECT_TRUE(HasMoreFragments(request));
    RequestPacket(request)[6] = 0x5F;  // flags and offset 0x1FFF: kept to 16 bits
    RequestPacket(request)[7] = 0xFF;
    EXPECT_EQ(GetFragmentOffset(request), 0xFFF8);
    ReleaseRequest(request);
}

struct RecognizeCase {
    const char* name;
    uint32_t marker;
    uint16_t srcPort;
    uint16_t dstPort;
    uint8_t type;
    uint8_t protocol;
    uint16_t total;  // 0: whole packet
    bool expected;
};

TEST(IsPRAXedTest, ProtocolPortAndType) {
    const uint16_t port = static_cast<uint16_t>(htons(4500) + 2);
    PROT_PORT[0] = 17;
    PROT_PORT[1] = port;
    const std::vector<RecognizeCase> rows = {
        {"type 1 to the port", ETH_MARKER_CAPTURED, 1, port, 1, 17, 0, true},
        {"type 3 to the port", ETH_MARKER_CAPTURED, 1, port, 3, 17, 0, true},
        {"type 2", ETH_MARKER_CAPTURED, 1, port, 2, 17, 0, false},
        {"type 5", ETH_MARKER_CAPTURED, 1, port, 5, 17, 0, false},
        {"other port", ETH_MARKER_CAPTURED, port, 1, 1, 17, 0, false},
        {"routed: source port", ETH_MARKER_ROUTED, port, 1, 1, 17, 0, true},
        {"routed: destination port ignored", ETH_MARKER_ROUTED, 1, port, 1, 17, 0, false},
        {"TCP", ETH_MARKER_CAPTURED, 1, port, 1, 6, 0, false},
        {"no tunnel byte", ETH_MARKER_CAPTURED, 1, port, 1, 17, 28, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes packet = makeIpPacket(80, row.protocol, 1);
        std::memcpy(&packet[20], &row.srcPort, 2);
        std::memcpy(&packet[22], &row.dstPort, 2);
        packet[28] = row.type;
        if (row.total != 0) {
            setTotal(packet, row.total);
        }
        _ETH_REQUEST* request = makeRequest(packet);
        request->frame->marker = row.marker;
        CPacketFormat format;
        ASSERT_TRUE(format.CheckAndFill(request));
        EXPECT_EQ(IsPRAXed(request, &format), row.expected);
        ReleaseRequest(request);
    }
}

}  // namespace
