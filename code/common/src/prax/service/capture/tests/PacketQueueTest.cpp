#include "packet/EthRequest.h"
#include "service/capture/Event.h"
#include "service/capture/NfqFilterDriver.h"
#include "service/capture/OversizePacket.h"
#include "service/capture/PacketQueue.h"
#include "service/capture/QueueDrops.h"
#include "service/capture/RequestPool.h"
#include "service/statistics/StatusLine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Filling runs from index 0 to LIMIT inclusive, so LIMIT + 1 packets wait before one is refused. A
// refused packet goes to the drop callback, which is where its owner gets it back.
TEST(PacketQueue, APacketOfferedWhile80001WaitIsDropped) {
    Event event(true);
    std::vector<_ETH_REQUEST*> dropped;
    PacketQueue queue(event, [&](_ETH_REQUEST* request) { dropped.push_back(request); });
    // LIMIT + 1 requests fill the queue, one more is refused, and the last one is admitted after a
    // packet has been taken.
    std::vector<_ETH_REQUEST> requests(PacketQueue::LIMIT + 3);
    for (std::size_t i = 0; i <= PacketQueue::LIMIT; ++i) {
        ASSERT_TRUE(queue.addPacketToQueue(&requests[i]));
    }
    EXPECT_EQ(queue.getQueueCount(), PacketQueue::LIMIT + 1);
    EXPECT_FALSE(queue.addPacketToQueue(&requests[PacketQueue::LIMIT + 1]));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], &requests[PacketQueue::LIMIT + 1]);
    // First in, first out; room again once one is taken.
    EXPECT_EQ(queue.getPacket(), &requests[0]);
    EXPECT_TRUE(queue.addPacketToQueue(&requests[PacketQueue::LIMIT + 2]));
    dropped.clear();
    // Disposing passes the waiting packets to the same callback in queue order. Request 0 was
    // taken and LIMIT + 1 refused, so the list runs from request 1 to LIMIT + 2 and again holds
    // LIMIT + 1 entries.
    queue.dispose();
    EXPECT_EQ(queue.getQueueCount(), 0u);
    ASSERT_EQ(dropped.size(), PacketQueue::LIMIT + 1);
    EXPECT_EQ(dropped.front(), &requests[1]);
    EXPECT_EQ(dropped.back(), &requests[PacketQueue::LIMIT + 2]);
    EXPECT_EQ(queue.getPacket(), nullptr);
}

// The event is silent before the packet, wakes one wait after it and then resets itself. Shutdown
// differs: it stays signalled, so waiting threads can all leave.
TEST(PacketQueue, QueueingWakesAWaitingWorker) {
    Event event(true);
    PacketQueue queue(event, nullptr);
    _ETH_REQUEST request {};
    EXPECT_FALSE(event.waitFor(std::chrono::milliseconds(1)));
    queue.addPacketToQueue(&request);
    EXPECT_TRUE(event.waitFor(std::chrono::milliseconds(1000)));
    EXPECT_FALSE(event.waitFor(std::chrono::milliseconds(1)));  // auto-reset
    event.shutdown();
    EXPECT_TRUE(event.waitFor(std::chrono::milliseconds(1)));
    EXPECT_TRUE(event.waitFor(std::chrono::milliseconds(1)));  // stays shut down for every waiter
}

// With nothing queued, both a zero and a short wait return false. A packet added by another thread
// during a long wait must end that wait early.
TEST(PacketQueue, AwaitPacketSeesWhatIsQueuedMeanwhile) {
    Event event(true);
    PacketQueue queue(event, nullptr);
    _ETH_REQUEST request {};
    EXPECT_FALSE(queue.awaitPacket(std::chrono::microseconds(0)));
    EXPECT_FALSE(queue.awaitPacket(std::chrono::microseconds(2000)));
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue.addPacketToQueue(&request);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(queue.awaitPacket(std::chrono::seconds(30)));
    // The producer needs about 5 ms. A wait that missed the wake-up would last the full 30
    // seconds, and the 20-second bound tells the two apart even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    producer.join();
    // Awaiting only reports that a packet is there; it stays queued until getPacket takes it,
    // after which the same call returns false.
    EXPECT_TRUE(queue.awaitPacket(std::chrono::microseconds(0)));
    EXPECT_EQ(queue.getPacket(), &request);
    EXPECT_FALSE(queue.awaitPacket(std::chrono::microseconds(0)));
}

TEST(RequestPool, ReleasedRequestsAreReused) {
    RequestPool pool(2);
    _ETH_REQUEST* first = pool.acquire(7);
    ASSERT_NE(first, nullptr);
    // release nulls the pointer it is given, so this copy keeps the address for comparing with the
    // next request handed out.
    _ETH_REQUEST* kept = first;
    pool.release(first);
    EXPECT_EQ(first, nullptr);
    _ETH_REQUEST* again = pool.acquire(9);
    EXPECT_EQ(again, kept);
    // The reused request must carry the new handle 9, not the 7 of its first use.
    EXPECT_EQ(again->packetId, 9u);
    pool.release(again);
}

// A fixed policy with one forwarded and one protected destination; other addresses match nothing.
// The source is ignored.
class Policy final : public PacketPolicyLookup {
public:
    Match lookup(uint32_t, uint32_t destination) const override {
        if (destination == inet_addr("192.168.10.1")) return Match::Forward;
        if (destination == inet_addr("10.20.0.1")) return Match::Protected;
        return Match::None;
    }
};

// The packet is one byte above 1500. Only the destination changes between the cases, so the
// verdict follows from the policy match: Protected and no match both lead to a drop.
TEST(OversizePacket, LongPacketsLeaveOnlyUnderAForwardEntry) {
    std::vector<uint8_t> packet(1501, 0);
    packet[0] = 0x45;
    // Total length in network byte order: 1501 is 5 * 256 + 221, so the bytes are 5 and 221. Byte
    // 0 announces IPv4 with a 20-byte header, and protocol 17 is UDP.
    packet[2] = 1501 >> 8;
    packet[3] = 1501 & 0xff;
    packet[9] = 17;
    const uint32_t source = inet_addr("192.168.1.5");
    std::memcpy(&packet[12], &source, 4);
    const Policy policy;
    struct Case {
        const char* destination;
        OversizeVerdict verdict;
    } const cases[] = {
        {"192.168.10.1", OversizeVerdict::Accept},
        {"10.20.0.1", OversizeVerdict::Drop},
        {"8.8.8.8", OversizeVerdict::Drop},
    };
    for (const Case& item : cases) {
        const uint32_t destination = inet_addr(item.destination);
        std::memcpy(&packet[16], &destination, 4);
        EXPECT_EQ(decideOversizePacket(packet.data(), packet.size(), policy), item.verdict) << item.destination;
    }
    packet[0] = 0x60;  // not IPv4
    EXPECT_EQ(decideOversizePacket(packet.data(), packet.size(), policy), OversizeVerdict::Drop);
    EXPECT_EQ(decideOversizePacket(packet.data(), 10, policy), OversizeVerdict::Drop);
    EXPECT_EQ(decideOversizePacket(packet.data(), packet.size(), NoPolicyLookup()), OversizeVerdict::Drop);
}

// Queue 0 gives 17 + 4 = 21 and queue 1 gives 5 + 6 = 11. An unlisted queue, an empty table,
// unreadable text and a missing file all count as 0.
TEST(QueueDrops, KernelDropsOfTheQueueAreSummed) {
    const std::string table =
        "    0  12345     3 2 65535   17     4 99876  1\n"
        "    1  12346     0 2 65535    5     6   100  1\n";
    EXPECT_EQ(parseQueueDrops(table, 0), 21u);
    EXPECT_EQ(parseQueueDrops(table, 1), 11u);
    EXPECT_EQ(parseQueueDrops(table, 2), 0u);
    EXPECT_EQ(parseQueueDrops("", 0), 0u);
    EXPECT_EQ(parseQueueDrops("garbage line\n", 0), 0u);
    EXPECT_EQ(readQueueDrops("/nonexistent/nfnetlink_queue", 0), 0u);
}

// The whole line is compared, so labels, order and padding are fixed. Figures left unset print as
// 0.
TEST(StatusLine, PiecesInOrderWithTheirWidths) {
    StatusFigures figures;
    figures.statusCounter = 1;
    figures.queueLength = 2;
    figures.totalPackets = 12345;
    figures.trafficMap = 3;
    figures.kernelDrops = 7;
    EXPECT_EQ(formatStatusLine(figures),
              "Status: 1      UserIP: 0     QLen: 2     Total: 12345      Route: 0     State: 0      NNR: 0     "
              "V: 0     VIP: 0      + 0      TrafficMap: 3      SPINUM: 0     HIS: 0     HOS: 0     GIS: 0     "
              "GOS: 0     SIS: 0     SOS: 0     DIS: 0     DOS: 0     KDrop: 7      BigDrop: 0     ");
}

TEST(ConvertToPraxPacket, PayloadLandsBehindAnIpv4LinkHeaderAndOldBytesAreCleared) {
    RequestPool pool;
    _ETH_REQUEST* request = pool.acquire(0);
    // Fills the frame with a visible pattern, as a reused request may hold old bytes. Any byte the
    // conversion doesn't write or clear would still read 0xAB.
    std::memset(request->frame->frame, 0xAB, ETH_FRAME_AREA);
    const uint8_t payload[] = {0x45, 0, 0, 24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    nfq_filter_driver::convert_to_praxpacket(payload, sizeof payload, htonl(77), request);
    EXPECT_EQ(request->packetId, htonl(77));
    EXPECT_EQ(request->frame->frameLength, sizeof payload + ETH_HEADER_SIZE);
    // Bytes 12 and 13 hold the EtherType, 0x0800 for IPv4. The payload follows the link header,
    // and the first byte after it and the last of the area must both be zero.
    EXPECT_EQ(request->frame->frame[12], 0x08);
    EXPECT_EQ(request->frame->frame[13], 0x00);
    EXPECT_EQ(request->frame->frame[0], 0);
    EXPECT_EQ(std::memcmp(RequestPacket(request), payload, sizeof payload), 0);
    EXPECT_EQ(RequestPacket(request)[sizeof payload], 0);
    EXPECT_EQ(request->frame->frame[ETH_FRAME_AREA - 1], 0);
    pool.release(request);
}

}  // namespace

namespace {

// Calls go partly through the base class, as a caller that knows only FilterDriver would make
// them. Setting an MTU decrement of 40 must still read back as 0, the driver must not count as
// initialized or started, and nothing may be printed.
TEST(NfqFilterDriver, TheFiltersAndFiguresOfOtherDriversChangeNothing) {
    RequestPool pool;
    std::ostringstream console;
    std::ostringstream errors;
    nfq_filter_driver::Paths paths;
    paths.templateFile = paths.upScript = paths.downScript = "/nonexistent/xant";
    const NoPolicyLookup policy;
    nfq_filter_driver driver(pool, policy, console, errors, paths);
    FilterDriver& base = driver;
    base.AddPktFilter();
    base.AddMacFilter();
    base.AddPacketFilter();
    base.AddClientFilters();
    base.AddMacAddressFilter();
    base.AddServerFilters();
    base.UpdateMTUDecrement();
    base.SetMTUDecrement(40);
    driver.AdaptersStats();
    driver.FilterStats();
    driver.ApplyPacketFilter();
    EXPECT_EQ(base.GetMTUDecrement(), 0);
    EXPECT_EQ(base.GetNetworkLayer(), 0);
    EXPECT_FALSE(base.initialized());
    EXPECT_FALSE(base.started());
    EXPECT_EQ(console.str() + errors.str(), "");
}

}  // namespace
