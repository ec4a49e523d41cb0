// The sender and the NAT keep-alive against a UDP peer on 127.0.0.1, with short periods.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "clientinfo/ClientRunningMode.h"
#include "Config/ConfigFile.h"
#include "keepalive/KeepAliveManager.h"
#include "keepalive/KeepAliveSettings.h"
#include "keepalive/KeepAliveSocket.h"
#include "keepalive/tests/KeepAliveTestSupport.h"
#include "keepalive/KeepAliveTimeHolder.h"
#include "keepalive/NatKeepAlive.h"
#include "keepalive/ReceiveKeepAlive.h"
#include "keepalive/SendKeepAlive.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
// Sixteen characters, compared whole with the user_hmac that arrives in the datagrams below.
const std::string kHmac = "fedcba9876543210";

// A server that answers each keep-alive with the same datagram while it is told to answer.
class EchoServer
{
public:
    // The zeroed address leaves sin_port at 0, so the kernel picks a free port, and getsockname
    // then reads the number back. Both happen before the thread starts, so port() is fixed once
    // the constructor returns.
    EchoServer() : mFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { run(); });
    }
    ~EchoServer()
    {
        // The flag goes up before the join, and the descriptor is closed only after it, so run()
        // cannot poll or read a descriptor that is already closed.
        mStop = true;
        mThread.join();
        ::close(mFd);
    }
    std::uint16_t port() const { return mPort; }
    void answer(bool on) { mAnswer = on; }

    struct Received
    {
        // The datagram's exact bytes, zero bytes included, since the string is built from pointer
        // and length.
        std::string bytes;
        bool answered;
    };
    std::vector<Received> received()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Hands out a copy made under the lock, so a test can walk it while run() keeps appending.
        return mReceived;
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The count is the total since construction, not the number of new arrivals, so datagrams
        // that came before the call also satisfy it. After 10 seconds without enough of them it
        // returns false instead of hanging the test.
        return mArrived.wait_for(lock, std::chrono::seconds(10), [&] { return mReceived.size() >= count; });
    }

private:
    void run()
    {
        while (!mStop)
        {
            pollfd p{mFd, POLLIN, 0};
            // The 20 ms limit makes the loop look at mStop again even when nothing arrives; an
            // endless poll would block the join in the destructor.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(mFd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0)
                continue;
            // Read once, so the echo and the recorded flag agree even if answer() is called from
            // the test in between. The count of unanswered sends depends on that.
            const bool answer = mAnswer.load();
            if (answer)
                ::sendto(mFd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
            // The record is made after the echo is sent, so once waitFor() sees a datagram its
            // answer is already on the way.
            std::lock_guard<std::mutex> lock(mMutex);
            mReceived.push_back({std::string(buffer, static_cast<std::size_t>(n)), answer});
            mArrived.notify_all();
        }
    }

    int mFd;
    std::uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mAnswer{true};
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<Received> mReceived;
    std::thread mThread;
};

// Zone 3 and the loopback address go with each user here; the reconnect check below expects the
// same zone back.
KeepAliveTimeHolder::UserInfo user(std::uint32_t id, bool enabled = true)
{
    KeepAliveTimeHolder::UserInfo info;
    info.userId = id;
    info.zone = 3;
    info.hmac = kHmac;
    info.serverIp = "127.0.0.1";
    info.enabled = enabled;
    return info;
}

// Collects the lost users and lets the test block until the first one. It holds a mutex and so
// cannot be copied, which is why the sender gets it through std::ref and it has to outlive the
// sender.
struct ReconnectWaiter
{
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> calls;
    void operator()(std::uint8_t zone, std::uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(zone, id);
        done.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers a call made before wait() was entered, so an early
        // notification is not missed.
        return done.wait_for(lock, std::chrono::seconds(10), [&] { return !calls.empty(); });
    }
};

TEST(KeepAliveSenderTest, AnsweredLoginStaysAndIsLostAfterTheLimitOfUnansweredSends)
{
    EchoServer server;
    // One "second" of the holder lasts 50 ms here. Interval 1 and time-out 4 therefore mean a send
    // about every 50 ms and a limit of ceil(4 / 1) = 4 unanswered sends.
    auto holder = std::make_shared<KeepAliveTimeHolder>(ClientRunningMode::Console, std::chrono::milliseconds(50));
    holder->setKeepAliveInterval(1);
    holder->setKeepAliveTimeout(4);
    holder->insertUser(42, user(42));
    holder->insertUser(43, user(43, false));

    auto socket = std::make_shared<KeepAliveSocket>();
    ReceiveKeepAlive receiver(holder);
    // The receiver is attached before the socket is opened and starts receiving, so no answer can
    // arrive without a listener.
    receiver.listenOn(*socket);
    socket->create("127.0.0.1", KeepAliveSettings::pickFreePort(), false);
    ASSERT_TRUE(socket->isOpen());
    socket->startRecieve();

    ReconnectWaiter lost;
    SendKeepAlive sender(socket, holder, std::ref(lost), server.port());
    // Eight sends are twice the limit of four. Getting that far without a loss shows that the
    // answers reset the count.
    ASSERT_TRUE(server.waitFor(8));
    {
        // The sender is still running and may call the waiter at any moment, so the list is read
        // under its lock.
        std::lock_guard<std::mutex> lock(lost.mutex);
        EXPECT_TRUE(lost.calls.empty());
    }
    server.answer(false);
    ASSERT_TRUE(lost.wait());
    // The sender is stopped before the socket is closed, and before lost.calls is read below
    // without its lock.
    sender.stop();
    socket->close();

    EXPECT_EQ(lost.calls.front(), std::make_pair(std::uint8_t{3}, std::uint32_t{42}));
    const auto received = server.received();
    std::size_t unanswered = 0;
    // Walks back from the newest datagram to the last answered one, so only the final unanswered
    // run counts. With a limit of 4, four sends go out and the next pass reports the loss without
    // sending a fifth.
    for (auto it = received.rbegin(); it != received.rend() && !it->answered; ++it)
        ++unanswered;
    EXPECT_EQ(unanswered, 4u);
    // Every datagram is the enabled user's keep-alive; the disabled user is sent nothing.
    for (const auto& datagram : received)
    {
        Message message;
        ASSERT_TRUE(KeepAliveSocket::parseDatagram(reinterpret_cast<const unsigned char*>(datagram.bytes.data()),
                                                   datagram.bytes.size(), message));
        EXPECT_EQ(message.getType(), FrameType::KeepAlive);
        messages::KeepAliveMessage keepAlive;
        ASSERT_TRUE(keepAlive.ParseFromArray(message.getPayload(), static_cast<int>(message.getPayloadLength())));
        EXPECT_EQ(keepAlive.id(), 42u);
        EXPECT_EQ(keepAlive.user_hmac(), kHmac);
    }
}

// The manager gives the holder its settings' interval and time-out before its threads start: the
// sender's first pass, at once, already counts against the set limit (10), not the holder's default
// (ceil(90 / 15) = 6), so a user with six keep-alives unanswered is sent a seventh, not lost.
TEST(KeepAliveSenderTest, TheManagersFirstPassUsesItsSettings)
{
    char folder[] = "/tmp/keep-alive-settings-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(folder));
    const std::string ini = std::string(folder) + "/client.ini";
    std::ofstream(ini) << "[KeepAlive]\nInterval=1\nTimeout=10\nNATKeepAliveEnable=true\nPort=0\n";
    // Widening byte by byte keeps the path intact only because it is plain ASCII.
    const ConfigFile config(std::wstring(ini.begin(), ini.end()));
    const KeepAliveSettings settings(config);
    ::unlink(ini.c_str());
    ::rmdir(folder);

    EchoServer server;
    EchoServer natServer;
    // The NAT datagrams go to a server of their own, so the count awaited on the first one is made
    // of keep-alives only.
    natServer.answer(false);
    // Starting the manager twenty times gives a wrong order between its threads and the settings
    // more chances to show up.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        // Long seconds: the next passes, which could lose the user on a starved machine, come late.
        auto holder = std::make_shared<KeepAliveTimeHolder>(ClientRunningMode::Console, std::chrono::seconds(2));
        KeepAliveTimeHolder::UserInfo waiting = user(42);
        waiting.missed = 6;
        holder->insertUser(42, waiting);
        test::RecordingPorts ports;
        // The server outlives the rounds and its list keeps growing, so each round waits for one
        // datagram more than it found.
        const std::size_t before = server.received().size();
        {
            // The inner scope destroys the manager before the reconnects are counted and before
            // ports, which it was given, goes away.
            KeepAliveManager manager(ports, ports, holder, settings, KeepAliveServerPorts{server.port(), natServer.port()});
            ASSERT_TRUE(server.waitFor(before + 1)) << "no keep-alive sent";
        }
        EXPECT_EQ(0u, ports.reconnectCount());
    }
}

TEST(KeepAliveSenderTest, LogoutAndNatDatagrams)
{
    EchoServer server;
    server.answer(false);
    auto holder = std::make_shared<KeepAliveTimeHolder>(ClientRunningMode::Console, std::chrono::milliseconds(10));
    holder->insertUser(42, user(42));
    holder->insertUser(43, user(43, false));
    auto socket = std::make_shared<KeepAliveSocket>();
    socket->create("127.0.0.1", KeepAliveSettings::pickFreePort(), false);

    // The checks below leave room for a logout and NAT datagrams only, so the test relies on this
    // sender making no passes of its own.
    SendKeepAlive sender(socket, holder, nullptr, server.port(), false);
    sender.sendLogoutMessage(42, kHmac, "127.0.0.1", FrameType::AgentLogout, "Stopped by the user.");
    ASSERT_TRUE(server.waitFor(1));
    // The NAT keep-alive is created only after the logout has arrived, which guarantees that
    // received[0] is the logout. Waiting for three then means at least two NAT datagrams.
    NatKeepAlive nat(socket, holder, 1, server.port());
    ASSERT_TRUE(server.waitFor(3));
    nat.stop();

    const auto received = server.received();
    Message message;
    ASSERT_TRUE(KeepAliveSocket::parseDatagram(reinterpret_cast<const unsigned char*>(received[0].bytes.data()),
                                               received[0].bytes.size(), message));
    EXPECT_EQ(message.getType(), FrameType::AgentLogout);
    messages::LogoutMessage logout;
    ASSERT_TRUE(logout.ParseFromArray(message.getPayload(), static_cast<int>(message.getPayloadLength())));
    EXPECT_EQ(logout.id(), 42u);
    EXPECT_EQ(logout.user_hmac(), kHmac);
    EXPECT_EQ(logout.logout_reason(), "Stopped by the user.");
    EXPECT_EQ(logout.reason(), 0u);
    // The expected string is given its length of 2, because its second byte is zero and would
    // otherwise end the literal after one byte.
    for (std::size_t i = 1; i < received.size(); ++i)
        EXPECT_EQ(received[i].bytes, std::string("\xFF\x00", 2));
}

TEST(KeepAliveSenderTest, SendFailuresDoNotExpireAUser)
{
    auto holder = std::make_shared<KeepAliveTimeHolder>(ClientRunningMode::Console);
    holder->insertUser(42, user(42));
    // create() is never called on this socket, so the pass below has nothing open to send through.
    auto closed = std::make_shared<KeepAliveSocket>();
    SendKeepAlive sender(closed, holder, nullptr, 893, false);
    sender.checkAliveUserPriodically();
    KeepAliveTimeHolder::UserInfo info;
    holder->findUser(42, info);
    // The failed attempt counts like a send that got no answer: sent and missed both go from 0 to
    // 1, and the user is not marked as expired.
    EXPECT_EQ(info.sent, 1u);
    EXPECT_EQ(info.missed, 1);
}
} // namespace
} // namespace quilox
