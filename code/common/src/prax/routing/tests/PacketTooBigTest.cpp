#include "packet/PacketChecksum.h"
#include "routing/FakeRouter.h"
#include "routing/PacketTooBig.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace praxtest;

namespace {

struct Owned {
    _ETH_REQUEST* request;
    explicit Owned(_ETH_REQUEST* r) : request(r) {}
    ~Owned() { ReleaseRequest(request); }
};

_ETH_REQUEST* bigPacket(std::size_t length, std::size_t headerLength = 20) {
    Bytes p = makeIpPacket(length, 6, 4);
    p[0] = static_cast<uint8_t>(0x40 | (headerLength / 4));
    p[10] = p[11] = 0;
    const uint16_t sum = get_crc16_cksum(p.data(), headerLength);
    std::memcpy(&p[10], &sum, 2);
    _ETH_REQUEST* request = makeRequest(p);
    request->packetId = 4242;
    request->frame->interfaceWord = 6;
    for (int i = 0; i < 12; ++i) {
        request->frame->frame[i] = static_cast<uint8_t>(i + 1);  // destination 1..6, source 7..12
    }
    return request;
}

TEST(PacketTooBigTest, AnswerLayout) {
    Owned big(bigPacket(1400));
    Owned answer(MakePacketTooBig(big.request, addr("10.0.0.1"), addr("10.0.0.2"), 1396));
    ASSERT_NE(answer.request, nullptr);
    const _ETH_FRAME& f = *answer.request->frame;
    EXPECT_EQ(answer.request->packetId, 4242u);
    EXPECT_EQ(f.marker, ETH_MARKER_GENERATED);
    EXPECT_EQ(f.interfaceWord, 6u);
    EXPECT_EQ(f.frameLength, PACKET_TOO_BIG_FRAME);
    const Bytes link(f.frame, f.frame + ETH_HEADER_SIZE);
    EXPECT_EQ(link, Bytes({7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 0x08, 0x00}));
    const Bytes ip = packetOf(answer.request);
    ASSERT_EQ(ip.size(), 56u);
    EXPECT_EQ(Bytes(ip.begin(), ip.begin() + 10), Bytes({0x45, 0, 0, 56, 0, 0, 0, 0, 128, 1}));
    EXPECT_EQ(get_crc16_cksum(ip.data(), 20), 0);
    uint32_t src = 0, dst = 0;
    std::memcpy(&src, &ip[12], 4);
    std::memcpy(&dst, &ip[16], 4);
    EXPECT_EQ(src, addr("10.0.0.1"));
    EXPECT_EQ(dst, addr("10.0.0.2"));
    EXPECT_EQ(Bytes(ip.begin() + 20, ip.begin() + 22), Bytes({3, 4}));
    EXPECT_EQ(Bytes(ip.begin() + 24, ip.begin() + 28), Bytes({0, 0, 0x05, 0x74}));
    EXPECT_EQ(get_crc16_cksum(ip.data() + 20, 36), 0);
    const Bytes quoted = packetOf(big.request);
    EXPECT_EQ(Bytes(ip.begin() + 28, ip.end()), Bytes(quoted.begin(), quoted.begin() + 28));

    EXPECT_EQ(getMtuFromPacketTooBig(answer.request), 1396u);
    EXPECT_EQ(getDstAddrFromPacketTooBig(answer.request), addr("10.9.8.7"));
}

TEST(PacketTooBigTest, NoDestinationAnswersTheBigPacketsSource) {
    Owned big(bigPacket(1400));
    Owned answer(MakePacketTooBig(big.request, addr("10.0.0.1"), 0, 1500));
    uint32_t dst = 0;
    std::memcpy(&dst, RequestPacket(answer.request) + 16, 4);
    EXPECT_EQ(dst, addr("10.1.2.3"));
}

TEST(PacketTooBigTest, OptionsPacketIsQuotedWithEightBytesAfterItsHeader) {
    Owned big(bigPacket(1400, 28));
    Owned answer(MakePacketTooBig(big.request, addr("10.0.0.1"), 0, 1396));
    const Bytes ip = packetOf(answer.request);
    ASSERT_EQ(ip.size(), 20u + 8 + 36);
    EXPECT_EQ(get_crc16_cksum(ip.data() + 20, ip.size() - 20), 0);
    EXPECT_EQ(getDstAddrFromPacketTooBig(answer.request), addr("10.9.8.7"));
}

TEST(PacketTooBigTest, ReadingOtherPacketsGivesNone) {
    struct Row {
        const char* name;
        std::function<void(Bytes&)> change;
        uint32_t mtu;
        uint32_t dst;
    };
    const Row rows[] = {
        {"as made", [](Bytes&) {}, 1300, 0x07080910},
        {"echo request", [](Bytes& p) { p[20] = 8; p[21] = 0; }, PACKET_TOO_BIG_NONE, PACKET_TOO_BIG_NONE},
        {"code 1", [](Bytes& p) { p[21] = 1; }, PACKET_TOO_BIG_NONE, PACKET_TOO_BIG_NONE},
        {"udp", [](Bytes& p) { p[9] = 17; }, PACKET_TOO_BIG_NONE, PACKET_TOO_BIG_NONE},
        {"non-first fragment", [](Bytes& p) { p[7] = 10; }, PACKET_TOO_BIG_NONE, PACKET_TOO_BIG_NONE},
        {"quote cut short", [](Bytes& p) { p.resize(40); p[3] = 40; }, 1300, PACKET_TOO_BIG_NONE},
        {"icmp header cut short", [](Bytes& p) { p.resize(26); p[3] = 26; }, PACKET_TOO_BIG_NONE,
         PACKET_TOO_BIG_NONE},
    };
    Owned big(bigPacket(1400));
    Owned answer(MakePacketTooBig(big.request, addr("10.0.0.1"), 0, 1300));
    const Bytes made = packetOf(answer.request);
    for (const Row& r : rows) {
        Bytes p = made;
        r.change(p);
        Owned request(makeRequest(p));
        EXPECT_EQ(getMtuFromPacketTooBig(request.request), r.mtu) << r.name;
        const uint32_t dst = getDstAddrFromPacketTooBig(request.request);
        EXPECT_EQ(dst, r.dst == 0x07080910 ? addr("10.9.8.7") : r.dst) << r.name;
    }
}

TEST(PacketTooBigTest, MessageUpdatesTheRouteOfTheQuotedDestination) {
    FakeRouter router;
    Owned probe(bigPacket(1500));  // a probe fragment to 10.9.8.7
    router.createRoute(probe.request);
    Owned big(bigPacket(1400));
    Owned message(MakePacketTooBig(big.request, addr("10.0.0.1"), 0, 1400));
    const uint32_t mtu = getMtuFromPacketTooBig(message.request);
    EXPECT_TRUE(router.updateRoute(getDstAddrFromPacketTooBig(message.request), static_cast<uint16_t>(mtu)));
    Owned packet(bigPacket(100));
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("10.9.8.7")), 1400);
}

}  // namespace
