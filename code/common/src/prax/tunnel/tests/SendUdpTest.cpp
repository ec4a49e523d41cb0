/*
 * Sends one datagram through SendUdp to a socket bound on loopback and compares what arrives, then
 * checks that an oversized datagram is refused.
 */
#include "tunnel/SendUdp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(SendUdpTest, DeliversOneDatagramToLoopback) {
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so the system picks a free one; getsockname then writes it back for
    // SendUdp to use.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&local), &length), 0);
    timeval wait{2, 0};
    // If the datagram is lost, recv fails after two seconds instead of blocking the test run.
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    const char message[] = "tunnel probe";
    EXPECT_TRUE(SendUdp(local.sin_addr.s_addr, local.sin_port, message, sizeof message));
    char received[64] = {};
    EXPECT_EQ(recv(receiver, received, sizeof received, 0), static_cast<ssize_t>(sizeof message));
    EXPECT_STREQ(received, message);
    // A datagram larger than UDP allows is not sent.
    static char huge[70000];
    EXPECT_FALSE(SendUdp(local.sin_addr.s_addr, local.sin_port, huge, sizeof huge));
    close(receiver);
}

}  // namespace
