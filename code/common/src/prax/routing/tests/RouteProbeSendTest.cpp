// The probe datagram over loopback, in the test's own network namespace.
#include "routing/RouteProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

TEST(RouteProbeSendTest, ProbeArrivesWholeAfterARealPing) {
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&at), &size), 0);

    SpawnedChildren children;
    RouteProber prober(children);
    ASSERT_TRUE(prober.RouteRequestEx(htonl(INADDR_LOOPBACK), at.sin_port));
    pollfd wait{receiver, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 5000), 1);
    std::vector<uint8_t> got(4096);
    const ssize_t n = recv(receiver, got.data(), got.size(), 0);
    ASSERT_EQ(n, 1504);
    for (std::size_t i = 0; i < 1504; ++i) {
        ASSERT_EQ(got[i], ROUTE_PROBE_PATTERN[i % 8]) << i;
    }
    children.waitAll();  // the ping to loopback ends by itself
    close(receiver);
}

}  // namespace
