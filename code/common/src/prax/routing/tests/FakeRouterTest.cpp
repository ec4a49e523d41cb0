#include "routing/FakeRouter.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace praxtest;

namespace {

// A first fragment of a route probe to `destination`, cut by the host's stack to `length`.
_ETH_REQUEST* probeFragment(const char* destination, std::size_t length, uint64_t handle = 7,
                            uint32_t interfaceWord = 3) {
    Bytes p = makeIpPacket(length, 17, 1);
    const uint32_t dst = addr(destination);
    std::memcpy(&p[16], &dst, 4);
    p[6] = 0x20;  // more fragments
    _ETH_REQUEST* request = makeRequest(p);
    request->packetId = handle;
    request->frame->interfaceWord = interfaceWord;
    for (int i = 0; i < 12; ++i) {
        request->frame->frame[i] = static_cast<uint8_t>(0xA0 + i);
    }
    return request;
}

struct Owned {
    _ETH_REQUEST* request;
    explicit Owned(_ETH_REQUEST* r) : request(r) {}
    ~Owned() { ReleaseRequest(request); }
};

TEST(FakeRouterTest, RouteLearntEitherWayHoldsThePathMtu) {
    FakeRouter router;
    Owned probe(probeFragment("192.0.2.1", 1396));
    const FakeRouter::Learnt learnt = router.learnFromProbe(probe.request);
    EXPECT_TRUE(learnt.created);
    EXPECT_EQ(learnt.mtu, 1396);
    Owned packet(makeRequest(makeIpPacket(100, 6, 2)));
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("192.0.2.1")), 1396);

    // A fragmentation-needed message for the same path announces the same kind of number.
    EXPECT_TRUE(router.updateRoute(addr("192.0.2.1"), uint16_t{1396}));
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("192.0.2.1")), 1396);
    EXPECT_TRUE(router.updateRoute(addr("192.0.2.1"), uint16_t{1280}));
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("192.0.2.1")), 1280);

    // A later probe fragment updates the route again, from the fragment's size.
    Owned again(probeFragment("192.0.2.1", 1500));
    const FakeRouter::Learnt updated = router.learnFromProbe(again.request);
    EXPECT_FALSE(updated.created);
    EXPECT_EQ(updated.mtu, 1500);
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("192.0.2.1")), 1500);
    EXPECT_EQ(router.size(), 1u);
    EXPECT_EQ(router.getFaultRouteCount(), 0u);
}

TEST(FakeRouterTest, AnnouncedMtuTable) {
    struct Row {
        const char* destination;
        uint16_t mtu;
        bool stored;
    };
    const Row rows[] = {
        {"192.0.2.1", 300, false}, {"192.0.2.1", 303, false}, {"192.0.2.1", 304, true},
        {"192.0.2.1", 1400, true}, {"192.0.2.99", 1400, false},  // unknown destination
    };
    for (const Row& r : rows) {
        FakeRouter router;
        Owned probe(probeFragment("192.0.2.1", 1500));
        router.createRoute(probe.request);
        EXPECT_EQ(router.updateRoute(addr(r.destination), r.mtu), r.stored) << r.mtu;
        Owned packet(makeRequest(makeIpPacket(100, 6, 2)));
        EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("192.0.2.1")), r.stored ? r.mtu : 1500) << r.mtu;
        EXPECT_EQ(router.size(), 1u);
    }
}

TEST(FakeRouterTest, ApplyCopiesTheLinkDataButKeepsThePacketId) {
    FakeRouter router;
    Owned probe(probeFragment("192.0.2.1", 1500, 99, 5));
    router.createRoute(probe.request);

    struct Row {
        const char* destination;
        uint16_t mtu;
        bool routed;
    };
    const Row rows[] = {{"255.1.2.3", 1500, false}, {"192.0.2.77", 0xFFFF, false}, {"192.0.2.1", 1500, true}};
    for (const Row& r : rows) {
        Owned packet(makeRequest(makeIpPacket(100, 6, 2)));
        packet.request->packetId = 1234;
        const _ETH_FRAME before = *packet.request->frame;
        EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr(r.destination)), r.mtu) << r.destination;
        EXPECT_EQ(packet.request->packetId, 1234u);
        const _ETH_FRAME& after = *packet.request->frame;
        if (!r.routed) {
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << r.destination;
            continue;
        }
        EXPECT_EQ(after.marker, ETH_MARKER_ROUTED);
        EXPECT_EQ(after.interfaceWord, 5u);
        EXPECT_EQ(std::memcmp(after.frame, probe.request->frame->frame, ETH_HEADER_SIZE), 0);
        EXPECT_EQ(std::memcmp(after.frame + ETH_HEADER_SIZE, before.frame + ETH_HEADER_SIZE, 100), 0);
    }
}

TEST(FakeRouterTest, KnownDestinationIsCountedAndLengthensTheListOnly) {
    FakeRouter router(3);
    Owned a(probeFragment("192.0.2.1", 1500));
    Owned a2(probeFragment("192.0.2.1", 1400));
    Owned b(probeFragment("192.0.2.2", 1500));
    Owned c(probeFragment("192.0.2.3", 1500));
    router.createRoute(a.request);
    router.createRoute(a2.request);
    EXPECT_EQ(router.getFaultRouteCount(), 1u);
    EXPECT_EQ(router.size(), 1u);
    Owned packet(makeRequest(makeIpPacket(100, 6, 2)));
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("192.0.2.1")), 1500);  // first record kept
    router.createRoute(b.request);
    EXPECT_EQ(router.size(), 2u);
    // The list holds 192.0.2.1 twice: the next creation drops its oldest element and the route.
    router.createRoute(c.request);
    EXPECT_EQ(router.size(), 2u);
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, addr("192.0.2.1")), 0xFFFF);
    router.resetFaultCounter();
    EXPECT_EQ(router.getFaultRouteCount(), 0u);
    router.reset();
    EXPECT_EQ(router.size(), 0u);
}

TEST(FakeRouterTest, TheCreationPastTheLimitDropsTheOldest) {
    FakeRouter router;
    Owned probe(probeFragment("0.0.0.0", 1500));
    auto createFor = [&](uint32_t i) {
        const uint32_t dst = htonl(0x0A000000 + i);
        std::memcpy(RequestPacket(probe.request) + 16, &dst, 4);
        router.createRoute(probe.request);
        return dst;
    };
    const uint32_t oldest = createFor(0);
    for (uint32_t i = 1; i < FakeRouter::ROUTE_LIMIT; ++i) {
        createFor(i);
    }
    Owned packet(makeRequest(makeIpPacket(100, 6, 2)));
    EXPECT_EQ(router.size(), FakeRouter::ROUTE_LIMIT);
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, oldest), 1500);
    const uint32_t newest = createFor(FakeRouter::ROUTE_LIMIT);  // the 50,001st
    EXPECT_EQ(router.size(), FakeRouter::ROUTE_LIMIT);
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, oldest), 0xFFFF);
    EXPECT_EQ(router.applyRouteOnPacket(packet.request, newest), 1500);
    router.limitRouteTable();
    EXPECT_EQ(router.size(), FakeRouter::ROUTE_LIMIT);
}

TEST(FakeRouterTest, WorkersApplyWhileRoutesAreLearnt) {
    FakeRouter router(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&router, t] {
            Owned probe(probeFragment("0.0.0.0", 1400));
            Owned packet(makeRequest(makeIpPacket(100, 6, 2)));
            for (uint32_t i = 0; i < 5000; ++i) {
                const uint32_t dst = htonl(0x0A000000 + (i * 4 + static_cast<uint32_t>(t)) % 3000);
                std::memcpy(RequestPacket(probe.request) + 16, &dst, 4);
                if (t % 2 == 0) {
                    router.learnFromProbe(probe.request);
                } else {
                    const uint16_t mtu = router.applyRouteOnPacket(packet.request, dst);
                    if (mtu != 0xFFFF && mtu != 1400) {
                        ADD_FAILURE() << "mtu " << mtu;
                        return;
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_LE(router.size(), 1000u);
}

}  // namespace
