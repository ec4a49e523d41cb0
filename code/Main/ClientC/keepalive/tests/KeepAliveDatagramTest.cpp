// What each datagram from a server does to the kept-alive users, through the socket's checks
// and the receiver, and the same over a real UDP socket on 127.0.0.1.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "keepalive/KeepAliveSocket.h"
#include "keepalive/tests/KeepAliveTestSupport.h"
#include "keepalive/KeepAliveTimeHolder.h"
#include "keepalive/ReceiveKeepAlive.h"
#include "clientinfo/ClientRunningMode.h"
#include "Config/Loggable.h"
#include "Config/UserInterfaceLog.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
constexpr std::uint32_t kUser = 100;
constexpr std::uint8_t kZone = 2;
const std::string kServer = "127.0.0.1";
// Sixteen characters. The cases below change only the last one, or shorten the text, so that both
// a differing and a too short HMAC are tried.
const std::string kHmac = "0123456789abcdef";

messages::KeepAliveMessage keepAlive(std::uint32_t id, const std::string& hmac)
{
    messages::KeepAliveMessage message;
    message.set_id(id);
    message.set_user_hmac(hmac);
    return message;
}

// The defaults name the registered user with the right HMAC, so a case spells out only the part it
// wants to be wrong.
messages::LogoutMessage logout(std::uint32_t reason, const std::string& text = "", std::uint32_t id = kUser,
                               const std::string& hmac = kHmac)
{
    messages::LogoutMessage message;
    message.set_id(id);
    message.set_reason(reason);
    message.set_user_hmac(hmac);
    message.set_logout_reason(text);
    return message;
}

messages::GatewayActivityChangedMessage gateway(bool active)
{
    messages::GatewayActivityChangedMessage message;
    message.set_user_id(kUser);
    message.set_name("gw1");
    auto* address = message.add_access_addresses();
    address->set_ip(0x0A000001);
    address->set_port(4500);
    message.set_is_active(active);
    return message;
}

// Builds a new frame at each call, so a case can damage its own copy without touching the others.
std::string valid()
{
    return test::keepAliveFrame(FrameType::KeepAlive, keepAlive(kUser, kHmac));
}

// Used in two ways: effect() fills it with running totals, while the case table holds the increase
// expected from a single datagram.
struct Effect
{
    std::uint64_t received = 0;
    std::size_t logouts = 0;
    std::size_t reconnects = 0;
    std::size_t gateways = 0;
};

// The datagram is a function, so its bytes are built when the case runs, inside the trace that
// names the case. The sender is handed to the socket as the address the datagram came from.
struct DatagramCase
{
    const char* name;
    std::function<std::string()> datagram;
    std::string sender;
    Effect effect;
};

// One registered user and a receiver whose notifications are recorded in ports. The member socket
// is never opened: tests pass bytes to handleDatagram(), which runs the socket's checks and the
// receiver without a network.
class KeepAliveDatagramTest : public ::testing::Test
{
protected:
    KeepAliveDatagramTest() : holder(std::make_shared<KeepAliveTimeHolder>(ClientRunningMode::Console)), receiver(holder)
    {
        KeepAliveTimeHolder::UserInfo user;
        user.userId = kUser;
        user.zone = kZone;
        user.hmac = kHmac;
        user.serverIp = kServer;
        // The sender filter asks the holder for this user's server address, so without the entry
        // each datagram would be dropped and the cases that expect an effect would fail.
        holder->insertUser(kUser, user);
        receiver.setLogoutNotification([this](std::uint8_t z, std::uint32_t u) { ports.logout(z, u); });
        receiver.setReconnectNotification([this](std::uint8_t z, std::uint32_t u) { ports.reconnect(z, u, true); });
        receiver.setGatewayNotification([this](std::uint32_t u, const std::vector<AddressV4>& a, bool active) {
            ports.changeGatewayActivityStatus(u, a, active);
        });
        receiver.listenOn(socket);
    }

    // The received count comes from the holder's record of the user, the other three from the
    // calls recorded in ports.
    Effect effect()
    {
        KeepAliveTimeHolder::UserInfo user;
        holder->findUser(kUser, user);
        return {user.received, ports.logouts.size(), ports.reconnects.size(), ports.gateways.size()};
    }

    // The order matters: the receiver is constructed from the holder, and the socket, declared
    // after the receiver, is destroyed before it, so its callbacks never point to a dead receiver.
    std::shared_ptr<KeepAliveTimeHolder> holder;
    ReceiveKeepAlive receiver;
    KeepAliveSocket socket;
    test::RecordingPorts ports;
};

TEST_F(KeepAliveDatagramTest, EachDatagramHasItsEffectAndNoOther)
{
    // The numbers are received, logouts, reconnects and gateways; {} expects no change at all. In
    // the case with a high half, a frame of 60 bytes would announce 65596: a reader that kept only
    // the low 16 bits would see 60 and accept it. Trailing bytes do no harm, since the announced
    // length covers the frame alone.
    const std::vector<DatagramCase> cases = {
        {"valid keep-alive", valid, kServer, {1, 0, 0, 0}},
        {"wrong HMAC", [] { return test::keepAliveFrame(FrameType::KeepAlive, keepAlive(kUser, "0123456789abcdeX")); },
         kServer, {}},
        {"short HMAC", [] { return test::keepAliveFrame(FrameType::KeepAlive, keepAlive(kUser, "0123")); }, kServer, {}},
        {"unknown user", [] { return test::keepAliveFrame(FrameType::KeepAlive, keepAlive(101, kHmac)); }, kServer, {}},
        {"wrong sender", valid, "127.0.0.2", {}},
        {"no sender", valid, "", {}},
        {"gateway activated", [] { return test::keepAliveFrame(FrameType::GatewayActivityChanged, gateway(true)); },
         kServer, {0, 0, 0, 1}},
        {"gateway from a stranger",
         [] { return test::keepAliveFrame(FrameType::GatewayActivityChanged, gateway(false)); }, "10.9.9.9", {}},
        {"admin broadcast", [] {
             // A broadcast is a known type from a registered server, yet it must move none of the
             // four counts.
             messages::AdminBroadcastMessage m;
             m.set_admin_message("hello");
             return test::keepAliveFrame(FrameType::AdminBroadcast, m);
         }, kServer, {}},
        {"logout with wrong HMAC", [] { return test::keepAliveFrame(FrameType::Logout, logout(4, "", kUser, "x")); },
         kServer, {}},
        {"logout of an unknown user", [] { return test::keepAliveFrame(FrameType::Logout, logout(4, "", 7)); }, kServer,
         {}},
        {"logout sent as type 39", [] { return test::keepAliveFrame(FrameType::AgentLogout, logout(4)); }, kServer, {}},
        {"length 0", [] { std::string f = valid(); test::setLength(f, 0); return f; }, kServer, {}},
        {"length 13", [] { std::string f = valid(); test::setLength(f, 13); return f; }, kServer, {}},
        {"length above the bytes received",
         [] { std::string f = valid(); test::setLength(f, static_cast<std::uint32_t>(f.size() + 1)); return f; },
         kServer, {}},
        {"length with a high half",
         [] { std::string f = valid(); test::setLength(f, static_cast<std::uint32_t>(f.size()) | 0x10000u); return f; },
         kServer, {}},
        {"13 bytes", [] { return valid().substr(0, 13); }, kServer, {}},
        {"compressed flag",
         [] { return test::keepAliveFrame(FrameType::KeepAlive, keepAlive(kUser, kHmac), true); }, kServer, {}},
        {"encrypted flag",
         [] {
             return test::keepAliveFrame(FrameType::KeepAlive, keepAlive(kUser, kHmac), false,
                                         Utilities::Binary(32, 0x42));
         },
         kServer, {}},
        {"compressed flag set on a plain body", [] { std::string f = valid(); f[5] = 0x02; return f; }, kServer, {}},
        {"truncated protobuf",
         [] {
             // The length is set again after the cut, so the frame passes the length check and the
             // broken body gets as far as the protobuf parser.
             std::string f = valid();
             f.resize(f.size() - 3);
             test::setLength(f, static_cast<std::uint32_t>(f.size()));
             return f;
         },
         kServer, {}},
        {"trailing bytes after the frame", [] { return valid() + std::string(20, '\x7f'); }, kServer, {1, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and the counts keep growing, so the effect is the difference
        // between the totals before and after the datagram.
        const Effect before = effect();
        const std::string bytes = c.datagram();
        socket.handleDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), c.sender);
        const Effect after = effect();
        EXPECT_EQ(after.received - before.received, c.effect.received);
        EXPECT_EQ(after.logouts - before.logouts, c.effect.logouts);
        EXPECT_EQ(after.reconnects - before.reconnects, c.effect.reconnects);
        EXPECT_EQ(after.gateways - before.gateways, c.effect.gateways);
    }
    // One entry after the whole table: the activation was passed on, and the deactivation from the
    // unregistered sender was not.
    ASSERT_EQ(ports.gateways.size(), 1u);
    EXPECT_EQ(ports.gateways[0].userId, kUser);
    EXPECT_TRUE(ports.gateways[0].active);
    ASSERT_EQ(ports.gateways[0].addresses.size(), 1u);
    EXPECT_EQ(ports.gateways[0].addresses[0].ip, 0x0A000001u);
    EXPECT_EQ(ports.gateways[0].addresses[0].port, 4500);
}

TEST_F(KeepAliveDatagramTest, EachLogoutReasonHasItsOwnEffect)
{
    struct Row
    {
        std::uint32_t reason;
        bool reconnect;
    };
    // Reasons 4, 7, 8 and 9 log the user out; the others listed, 0, 3 and 1000 among them, ask for
    // a reconnect.
    for (const Row row : {Row{2, true}, Row{4, false}, Row{5, true}, Row{6, true}, Row{7, false}, Row{8, false},
                          Row{9, false}, Row{0, true}, Row{3, true}, Row{1000, true}})
    {
        SCOPED_TRACE(row.reason);
        // Both lists are emptied for each row, because the checks below compare whole lists and
        // not differences.
        ports.logouts.clear();
        ports.reconnects.clear();
        // A server text with format directives is taken as it stands.
        const std::string bytes = test::keepAliveFrame(FrameType::Logout, logout(row.reason, "%s%n%s [x]"));
        socket.handleDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kServer);
        // Exactly one call with this zone and user is expected on one side and none on the other,
        // so a reason that triggered both notifications, or one of them twice, would fail.
        const auto expected = std::vector<std::pair<std::uint8_t, std::uint32_t>>{{kZone, kUser}};
        EXPECT_EQ(ports.reconnects, row.reconnect ? expected : decltype(expected){});
        EXPECT_EQ(ports.logouts, row.reconnect ? decltype(expected){} : expected);
    }
}

// At namespace scope because recordError is a plain function and has no object to keep its results
// in. A test that uses it has to clear the list first.
std::vector<std::string> shownErrors;

// Keeps error lines only, so that lines of other levels do not disturb the count of one in the
// test.
void recordError(spdlog::level::level_enum level, const std::string& text, std::uint8_t)
{
    if (level == spdlog::level::err)
        shownErrors.push_back(text);
}

TEST_F(KeepAliveDatagramTest, TheServersLogoutTextIsShownWithoutControlCharacters)
{
    shownErrors.clear();
    setUserInterfaceLog(&recordError);
    Loggable::fileUiMode();
    // The escape, carriage return, line feed and bell are dropped and the printable characters
    // around them stay: "scan", "(0" and "failed" join to "scan(0failed". The hex escape ends
    // before the bracket, which is no hex digit.
    const std::string bytes = test::keepAliveFrame(FrameType::Logout, logout(9, "scan\x1b(0\r\nfailed\x07"));
    socket.handleDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kServer);
    // The hook is global, so it is taken out before the checks; otherwise later tests would go on
    // writing to shownErrors.
    setUserInterfaceLog(nullptr);
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_NE(shownErrors[0].find("The user was logged out due to an endpoint protection violation. [scan(0failed]"),
              std::string::npos)
        << shownErrors[0];
    // Cleaning the text affects only what is shown; the logout itself still goes through.
    EXPECT_EQ(ports.logouts.size(), 1u);
}

TEST_F(KeepAliveDatagramTest, AReconnectRowWithoutReconnectNotificationLogsOut)
{
    // A null pointer makes the std::function empty, which the receiver treats as not set. Reason 5
    // would otherwise reconnect.
    receiver.setReconnectNotification(nullptr);
    const std::string bytes = test::keepAliveFrame(FrameType::Logout, logout(5));
    socket.handleDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kServer);
    EXPECT_EQ(ports.logouts.size(), 1u);
}

TEST_F(KeepAliveDatagramTest, ANotificationThatThrowsDoesNotEndTheReceiver)
{
    // The exception starts in the caller's callback and must be stopped before it leaves
    // handleDatagram(). On a receiving thread, one that escaped the thread's function would end
    // the process through std::terminate.
    receiver.setLogoutNotification([](std::uint8_t, std::uint32_t) { throw std::runtime_error("manager failed"); });
    const std::string bytes = test::keepAliveFrame(FrameType::Logout, logout(4));
    EXPECT_NO_THROW(
        socket.handleDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kServer));
}

TEST_F(KeepAliveDatagramTest, NothingIsReadAfterStop)
{
    receiver.stop();
    // The same frame raises the received count by one in the table test, so a count of 0 here is
    // due to stop() alone.
    const std::string bytes = valid();
    socket.handleDatagram(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kServer);
    EXPECT_EQ(effect().received, 0u);
}

// A UDP peer on 127.0.0.1 that sends what it is given to the socket under test.
class UdpPeer
{
public:
    UdpPeer() : mFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        // The zeroed structure leaves the port at 0, which makes the kernel choose a free one;
        // port() reads it back. Tests running side by side therefore do not compete for a fixed
        // port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // Limits recv() to five seconds, so a datagram that never comes fails the comparison
        // instead of hanging the test.
        timeval timeout{5, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~UdpPeer() { ::close(mFd); }
    std::uint16_t port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    void sendTo(std::uint16_t port, const std::string& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ::sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    // Gives an empty string on a time-out or an error, and also for a datagram without content.
    std::string receive() const
    {
        char buffer[4096];
        const ssize_t n = ::recv(mFd, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int mFd;
};

TEST_F(KeepAliveDatagramTest, OverARealSocketLargeDatagramsAreCutAndDropped)
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> texts;
    // Replaces the fixture's recorder, since this callback may run on another thread than the
    // test. The mutex guards texts, and the notification wakes the wait below.
    receiver.setLogoutNotification([&](std::uint8_t, std::uint32_t) {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back("logout");
        arrived.notify_all();
    });
    KeepAliveSocket live;
    receiver.listenOn(live);
    live.create("127.0.0.1", 0, false);
    // Port 0 binds on the first send; a send to our own peer gives the socket its port.
    UdpPeer peer;
    live.send(Utilities::Binary(2, 0xFF), "127.0.0.1", peer.port());
    EXPECT_EQ(peer.receive(), std::string("\xFF\xFF", 2));
    // Port 0 here would mean that the socket is still unbound, and the peer would have nowhere to
    // send to.
    ASSERT_NE(live.localPort(), 0);
    live.startRecieve();

    // Over 2048 bytes: the socket keeps the first 2048, whose announced length is more.
    peer.sendTo(live.localPort(), test::keepAliveFrame(FrameType::Logout, logout(4, std::string(3000, 'a'))));
    // With 1500 characters of text this frame fits into 2048 bytes and must arrive. It is sent
    // after the oversized one, so it also shows that the receiver carries on after dropping a
    // datagram.
    peer.sendTo(live.localPort(), test::keepAliveFrame(FrameType::Logout, logout(4, std::string(1500, 'b'))));
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before waiting, so a logout that came in before this line is not
    // missed.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !texts.empty(); }));
    // Released before close(), so that a notification waiting for the mutex can finish.
    lock.unlock();
    live.close();
    // Read without the lock, which relies on no notification running after close(). A count of 1
    // means that the oversized logout had no effect.
    EXPECT_EQ(texts.size(), 1u);
}

TEST(KeepAliveSocketTest, SendOnAClosedSocketAndASecondCreate)
{
    KeepAliveSocket socket;
    // Caught by hand, not with EXPECT_THROW, because the code and the message of the exception are
    // checked too.
    try
    {
        socket.send(Utilities::Binary(2, 0), "127.0.0.1", 893);
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.code(), 98);
        EXPECT_EQ(e.message(), "An error occurred during sending keep-alive.");
    }
    socket.create("127.0.0.1", 0, false);
    EXPECT_TRUE(socket.isOpen());
    // A second create() on an open socket does not keep the first one going: the socket ends up
    // closed. The next create() opens it again.
    socket.create("127.0.0.1", 0, false);
    EXPECT_FALSE(socket.isOpen());
    socket.create("127.0.0.1", 0, true);
    EXPECT_TRUE(socket.isOpen());
    socket.close();
    EXPECT_FALSE(socket.isOpen());
    EXPECT_THROW(socket.send(Utilities::Binary(2, 0), "127.0.0.1", 893), Poco::Exception);
}

TEST(KeepAliveSocketTest, ABindFailureLeavesTheSocketClosed)
{
    // Holds its port for the whole test, so the bind to the same port below has to fail.
    UdpPeer taken;
    KeepAliveSocket socket;
    // With a port given, the failure shows right after create(), whereas port 0 is bound only at
    // the first send. It is reported through isOpen(); an exception from create() would fail the
    // test.
    socket.create("127.0.0.1", taken.port(), false);
    EXPECT_FALSE(socket.isOpen());
    socket.create("not an address", 40000, false);
    EXPECT_FALSE(socket.isOpen());
}
} // namespace
} // namespace quilox
