/*
 * Probes real TCP ports and lists the host's IPv4 addresses against live kernel state: loopback
 * sockets, an iptables rule that drops packets, and virtual links made with the ip tool. Suite
 * setup adds the drop rule once and keeps the outcome in a static flag, which SetUp checks before
 * a PortCheckerTest body runs. The probes then meet a port held open by a Listener, a port just
 * given up by one, and the dropped port. Because rule and links change the network setup of the
 * machine, the tests are skipped outside the sandbox.
 */
#include "System/IpUtils.h"
#include "System/PortChecker.h"

#include "SandboxGuard.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using quilox::AddressV4;

// Runs a fixed command without a shell; true when it exits with 0.
bool runCommand(std::vector<std::string> argv)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(&a[0]);
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves without running the exit handlers copied
        // from the test program, and 127 makes the parent report failure.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A command ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

AddressV4 loopback(uint16_t port)
{
    // The address goes in as network byte order while the port stays in host order, which is how
    // Listener::port() returns it.
    return AddressV4(IpUtils::toIP("127.0.0.1", ByteOrder::Network), port);
}

// A listening socket on 127.0.0.1 with a port of the kernel's choice.
class Listener
{
public:
    Listener()
    {
        mFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed structure leaves sin_port at 0, which asks bind for any free port.
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mFd, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
        // The kernel completes handshakes for the backlog by itself, so a probe connects although
        // accept is not called.
        listen(mFd, 16);
        socklen_t length = sizeof address;
        // The chosen port is known only after bind, so it is read back from the socket here.
        getsockname(mFd, reinterpret_cast<struct sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
    }
    ~Listener() { close(mFd); }
    uint16_t port() const { return mPort; }

private:
    int mFd;
    uint16_t mPort;
};

// A loopback port that nothing listens on.
uint16_t closedPort()
{
    Listener probe;
    return probe.port(); // closed when `probe` goes
}

// Shared by the iptables rule and the probes, which must name the same port.
constexpr uint16_t DroppedPort = 7911;

class PortCheckerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!insideSandbox())
            return;
        // Packets to this port vanish: the connection never completes.
        sDropReady = runCommand({"iptables", "-A", "INPUT", "-p", "tcp", "--dport",
                                 std::to_string(DroppedPort), "-j", "DROP"});
    }
    void SetUp() override
    {
        // The skip must come before the assertion: outside the sandbox the flag stays false, and
        // the test would fail instead of being skipped.
        REQUIRE_SANDBOX();
        ASSERT_TRUE(sDropReady) << "iptables rule could not be added";
    }
    static bool sDropReady;
};
bool PortCheckerTest::sDropReady = false;

// Number and text as the checker prints them, on common Linux systems "111 (Connection refused)".
const std::string Refused = std::to_string(ECONNREFUSED) + " (" + std::strerror(ECONNREFUSED) + ")";

// A refusal may show up in the connect call itself or later through SO_ERROR, depending on timing,
// so both messages are accepted.
bool isRefusal(const PortChecker::Result& result)
{
    return !result.first && (result.second == "Connect failed immediately. errno = " + Refused ||
                             result.second == "Connection completed but failed. SO_ERROR = " + Refused);
}

TEST_F(PortCheckerTest, SingleProbes)
{
    Listener listener;
    EXPECT_EQ(PortChecker::isOpen(loopback(listener.port()), 2000), PortChecker::Result(true, ""));

    const PortChecker::Result refused = PortChecker::isOpen(loopback(closedPort()), 2000);
    EXPECT_TRUE(isRefusal(refused)) << refused.second;

    EXPECT_EQ(PortChecker::isOpen(loopback(DroppedPort), 300),
              PortChecker::Result(false, "Connection attempt timed out after 300 ms"));
    // A time-out of 0 means no waiting at all, not waiting without limit.
    EXPECT_EQ(PortChecker::isOpen(loopback(DroppedPort), 0),
              PortChecker::Result(false, "Connection attempt timed out after 0 ms"));

    // An unreachable network fails at once.
    const PortChecker::Result unreachable =
        PortChecker::isOpen(AddressV4(IpUtils::toIP("192.0.2.1", ByteOrder::Network), 80), 300);
    EXPECT_EQ(unreachable.second,
              "Connect failed immediately. errno = " + std::to_string(ENETUNREACH) + " (" +
                  std::strerror(ENETUNREACH) + ")");
}

TEST_F(PortCheckerTest, ListsKeepAddressOrder)
{
    Listener listener;
    // The slow address stands in the middle: a parallel check that stored results as they finished
    // would put it last and fail the test.
    const std::vector<AddressV4> addresses = {loopback(closedPort()), loopback(DroppedPort),
                                              loopback(listener.port())};
    // 65536 + 200: only the low 16 bits are the time-out.
    const int timeout = 65536 + 200;
    // Both functions have the same signature, so one loop can hold them to the same results.
    for (auto check : {&PortChecker::checkSequential, &PortChecker::checkParallel})
    {
        const std::vector<PortChecker::Result> results = check(addresses, timeout);
        ASSERT_EQ(results.size(), 3u);
        EXPECT_TRUE(isRefusal(results[0])) << results[0].second;
        EXPECT_EQ(results[1], PortChecker::Result(false, "Connection attempt timed out after 200 ms"));
        EXPECT_EQ(results[2], PortChecker::Result(true, ""));
        EXPECT_TRUE(check({}, 100).empty());
    }
}

TEST_F(PortCheckerTest, WorksAboveDescriptor1024)
{
    // Runs in a child so the raised limit and the extra descriptors stay there.
    pid_t pid = fork();
    if (pid == 0)
    {
        // Soft and hard limit are both set to 4096, leaving room for the 1100 duplicates below.
        struct rlimit limit = {4096, 4096};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(2);
        // dup takes the lowest free number, so 1100 copies fill the range past 1023 and the
        // sockets opened next get numbers that select's fd_set cannot hold.
        for (int i = 0; i < 1100; ++i)
            if (dup(0) < 0)
                _exit(3);
        Listener listener;
        // Each step has its own exit code from 2 to 6, because an assertion failing in the child
        // would not be counted by the parent.
        if (PortChecker::isOpen(loopback(listener.port()), 2000) != PortChecker::Result(true, ""))
            _exit(4);
        if (PortChecker::isOpen(loopback(DroppedPort), 100) !=
            PortChecker::Result(false, "Connection attempt timed out after 100 ms"))
            _exit(5);
        const auto parallel = PortChecker::checkParallel({loopback(listener.port()), loopback(DroppedPort)}, 100);
        if (parallel.size() != 2 || !parallel[0].first || parallel[1].first)
            _exit(6);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndpointsList, AddressesOfKnownInterfaces)
{
    REQUIRE_SANDBOX();
    const std::vector<std::vector<std::string>> setup = {
        {"ip", "link", "add", "qlx0", "type", "veth", "peer", "name", "qlx0p"},
        {"ip", "link", "add", "qlx1", "type", "veth", "peer", "name", "qlx1p"},
        {"ip", "addr", "add", "10.11.12.13/24", "dev", "qlx0"},
        {"ip", "addr", "add", "10.11.12.14/24", "dev", "qlx0"},
        {"ip", "addr", "add", "192.0.2.7/32", "dev", "qlx1"},
        {"ip", "addr", "add", "2001:db8::1/64", "dev", "qlx1"},
        {"ip", "link", "add", "qlx2", "type", "bridge"}, // no IPv4 address
    };
    for (const auto& command : setup)
        ASSERT_TRUE(runCommand(command)) << command[1] << " " << command[2] << " " << command[3];

    // Loopback comes first, then the links in the order they were made, each with its addresses in
    // the order they were added. The IPv6 address and the bridge without an address add nothing.
    // Any further interface with an IPv4 address would break this exact match.
    const std::vector<std::string> expected = {"127.0.0.1", "10.11.12.13", "10.11.12.14",
                                               "192.0.2.7"};
    EXPECT_EQ(IpUtils::endpointsList(), expected);

    ASSERT_TRUE(runCommand({"ip", "addr", "add", "10.11.12.13/16", "dev", "qlx1"}));
    const std::vector<std::string> withDuplicate = {"127.0.0.1", "10.11.12.13", "10.11.12.14",
                                                    "192.0.2.7", "10.11.12.13"};
    EXPECT_EQ(IpUtils::endpointsList(), withDuplicate);

    // Removing one end of a veth pair removes its peer too, so qlx0p and qlx1p need no command.
    for (const char* link : {"qlx0", "qlx1", "qlx2"})
        runCommand({"ip", "link", "del", link});
}

} // namespace
