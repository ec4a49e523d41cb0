#include "routing/FragIPEx.h"
#include "routing/RouteProbe.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace praxtest;

namespace {

struct Recorder : ChildLauncher {
    std::vector<std::vector<std::string>> launched;
    bool launch(const std::vector<std::string>& argv) override {
        launched.push_back(argv);
        return true;
    }
};

// The probe as the host's stack sends it: UDP from `source` with the probe payload.
Bytes probeDatagram(const char* source, uint8_t protocol = 17) {
    const std::size_t length = 20 + 8 + ROUTE_PROBE_SIZE;
    Bytes p = makeIpPacket(length, protocol, 1);
    const uint32_t src = addr(source);
    std::memcpy(&p[12], &src, 4);
    for (std::size_t i = 0; i < ROUTE_PROBE_SIZE; ++i) {
        p[28 + i] = ROUTE_PROBE_PATTERN[i % ROUTE_PROBE_PATTERN_SIZE];
    }
    return p;
}

// Fragments of the probe's first 1,500 bytes (all a request holds), as the stack would cut it.
std::vector<Bytes> cut(const Bytes& datagram, uint16_t mtu) {
    Bytes head(datagram.begin(), datagram.begin() + 1500);
    head[2] = static_cast<uint8_t>(1500 >> 8);
    head[3] = static_cast<uint8_t>(1500 & 0xFF);
    _ETH_REQUEST* request = makeRequest(head);
    _ETH_REQUEST* pieces[FRAG_IP_MAX_PIECES] = {};
    const int n = FragIPEx(request, pieces, mtu);
    std::vector<Bytes> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(packetOf(pieces[i]));
        ReleaseRequest(pieces[i]);
    }
    return out;
}

TEST(RouteProbeTest, RecognitionTable) {
    const std::vector<uint32_t> hosts = {addr("192.0.2.10"), addr("10.0.0.5")};
    const std::vector<Bytes> fromHost = cut(probeDatagram("10.0.0.5"), 576);
    ASSERT_GE(fromHost.size(), 2u);
    Bytes tcp = fromHost[0];
    tcp[9] = 6;
    Bytes shortFirst(fromHost[0].begin(), fromHost[0].begin() + 35);
    shortFirst[2] = 0;
    shortFirst[3] = 35;
    Bytes notIpv4 = fromHost[0];

    struct Row {
        const char* name;
        Bytes packet;
        bool reply;
        bool laterFragment;
        uint16_t linkType;
    };
    const Row rows[] = {
        {"first fragment", fromHost[0], true, false, 0x0800},
        {"later fragment", fromHost[1], true, true, 0x0800},
        {"from another host", cut(probeDatagram("10.0.0.6"), 576)[0], false, false, 0x0800},
        {"tcp", tcp, false, false, 0x0800},
        {"pattern cut off", shortFirst, false, false, 0x0800},
        {"not ipv4", notIpv4, false, false, 0x0806},
        {"ordinary udp", makeIpPacket(600, 17, 3), false, false, 0x0800},
    };
    for (const Row& r : rows) {
        _ETH_REQUEST* request = makeRequest(r.packet);
        request->frame->frame[12] = static_cast<uint8_t>(r.linkType >> 8);
        request->frame->frame[13] = static_cast<uint8_t>(r.linkType);
        EXPECT_EQ(IsRouteReplyFrag(request, hosts), r.laterFragment) << r.name;
        if (!r.laterFragment) {
            EXPECT_EQ(IsRouteReply(request, hosts), r.reply) << r.name;
        }
        ReleaseRequest(request);
    }
}

TEST(RouteProbeTest, PingsWithoutAShellThenSendsTheProbe) {
    Recorder launcher;
    struct Sent {
        uint32_t address;
        uint16_t port;
        Bytes data;
    };
    std::vector<Sent> sent;
    RouteProber prober(launcher, RouteProber::DEFAULT_PING,
                       [&sent](uint32_t address, uint16_t port, const void* data, std::size_t length) {
                           const auto* bytes = static_cast<const uint8_t*>(data);
                           sent.push_back({address, port, Bytes(bytes, bytes + length)});
                           return true;
                       });
    EXPECT_TRUE(prober.RouteRequestEx(addr("192.0.2.9"), htons(4500)));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0],
              (std::vector<std::string>{"/usr/bin/ping", "-c", "1", "-s", "1", "192.0.2.9"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, addr("192.0.2.9"));
    EXPECT_EQ(sent[0].port, htons(4500));
    ASSERT_EQ(sent[0].data.size(), 1504u);
    for (std::size_t i = 0; i < 1504; i += 8) {
        ASSERT_EQ(Bytes(sent[0].data.begin() + static_cast<long>(i), sent[0].data.begin() + static_cast<long>(i) + 8),
                  Bytes({0x47, 0x41, 0x68, 0x32, 0x75, 0x54, 0x96, 0x46}));
    }
}

TEST(SpawnedChildrenTest, ArgumentsReachTheProgramAsTheyStand) {
    char folder[] = "/tmp/prax-spawn-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string odd = std::string(folder) + "/a;touch b $(id -u)";
    {
        SpawnedChildren children;
        ASSERT_TRUE(children.launch({"/usr/bin/touch", odd}));
        children.waitAll();
        EXPECT_EQ(children.running(), 0u);
    }
    struct stat st{};
    EXPECT_EQ(stat(odd.c_str(), &st), 0);
    EXPECT_NE(stat("b", &st), 0);
    unlink(odd.c_str());
    rmdir(folder);
}

TEST(SpawnedChildrenTest, RefusesBeyondItsLimitAndEndsWhatStillRunsWhenItGoes) {
    // Launched from a thread that blocks the stop signals, as the service's threads do.
    sigset_t stop;
    sigset_t before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &before), 0);
    const auto start = std::chrono::steady_clock::now();
    {
        SpawnedChildren children(1);
        EXPECT_FALSE(children.launch({"sleep", "30"}));           // not an absolute path
        EXPECT_FALSE(children.launch({"/nonexistent/program"}));  // cannot start
        EXPECT_TRUE(children.launch({"/bin/sleep", "30"}));
        EXPECT_FALSE(children.launch({"/bin/true"}));  // one runs already
        EXPECT_EQ(children.running(), 1u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
