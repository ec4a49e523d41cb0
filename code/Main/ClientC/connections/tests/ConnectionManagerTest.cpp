// The connection manager with fakes for its links (RecordingPorts, FakeToken, a recording tunnel
// service link) and, on 127.0.0.1:892, a silent management server that accepts and never answers
// (every connection is in the middle of its login when it is stopped) or a scripted one that
// runs a certificate login's frames with a handshake that accepts whatever it is sent.

#include <atomic>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <Poco/Net/ServerSocket.h>
#include <gtest/gtest.h>

#include "Config/ConfigFile.h"
#include "connections/ConnectionManager.h"
#include "login/tests/LoginFakes.h"
#include "framing/MessageReceiver.h"
#include "framing/MessageSender.h"
#include "Protocol/KeepAliveAuthenticator.h"
#include "TestScratchDirectory.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

namespace
{
class RecordingTunnelService : public TunnelServiceLink, public LogoutSender
{
public:
    explicit RecordingTunnelService(std::shared_ptr<test::Journal> journal) : mJournal(std::move(journal)) {}
    void connect() override { mJournal->add("tunnel connect"); }
    void removeAllPolicies() override { mJournal->add("removeAllPolicies"); }
    void setPraxPort(std::uint16_t port) override { mJournal->add("tunnel port " + std::to_string(port)); }
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>&) override {}
    void changeGatewayActivityStatus(const AddressV4& address, bool active) override
    {
        mJournal->add("gateway " + address.toString(AddressV4::Type::NetworkOrder) + (active ? " on" : " off"));
    }
    void sendLogout(std::uint32_t userId, const std::string& hmac, const std::string& serverIp, std::uint8_t,
                    const std::string&) override
    {
        mJournal->add("sendLogout " + std::to_string(userId));
        mJournal->add("logout datagram " + std::to_string(userId) + " " + serverIp + " " +
                      Utilities::Binary(reinterpret_cast<const unsigned char*>(hmac.data()),
                                        static_cast<unsigned int>(hmac.size()))
                          .toHexString());
    }

private:
    std::shared_ptr<test::Journal> mJournal;
};

// The certificate login's handshake of the tests: whatever the server sends is accepted.
class AcceptingLogin : public CertificateLoginPort
{
public:
    std::unique_ptr<AuthenticationProtocolClient> createClient(Poco::BasicFIFOBuffer<char>& out, std::uint32_t userId,
                                                               std::uint32_t, std::uint8_t,
                                                               std::unique_ptr<ClientInfoProvider>) override
    {
        return std::make_unique<test::AcceptingAuthentication>(out, userId);
    }
};

// The links of the tests: the login's recording fakes and the recording tunnel service.
class TestLinks : public ConnectionPortsFactory
{
public:
    explicit TestLinks(std::shared_ptr<test::Journal> journal)
        : ports(std::make_shared<test::RecordingPorts>(journal)),
          service(std::make_shared<RecordingTunnelService>(journal))
    {
    }
    using User = std::shared_ptr<const ConnectionUser>;
    std::shared_ptr<TunnelPort> tunnel(const ConnectionInfo& i, User u) override { return given(i, u); }
    std::shared_ptr<ClientOptionsPort> clientOptions(const ConnectionInfo& i, User u) override { return given(i, u); }
    std::shared_ptr<HealthCheckPort> healthCheck(const ConnectionInfo& i, User u) override { return given(i, u); }
    std::shared_ptr<PolicyPort> policies(const ConnectionInfo& i, User u) override { return given(i, u); }
    std::shared_ptr<DnsScriptPort> dnsScripts(const ConnectionInfo& i, User u) override { return given(i, u); }
    std::shared_ptr<MfaPort> mfa(const ConnectionInfo& i, User u) override { return given(i, u); }
    std::shared_ptr<SessionPort> session(const ConnectionInfo& i, User u) override { return given(i, u); }
    std::shared_ptr<TunnelServiceLink> tunnelService() override { return service; }
    std::shared_ptr<LogoutSender> logoutSender() override { return service; }
    std::shared_ptr<CertificateLoginPort> certificateLogin(const ConnectionInfo&, User) override
    {
        return std::make_shared<AcceptingLogin>();
    }

    // What each connection's links were made with: zone, user id read at once, and the user.
    struct Given
    {
        unsigned zone;
        std::uint32_t userId;
        User user;
    };
    std::vector<Given> givens()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mGiven;
    }

    std::shared_ptr<test::RecordingPorts> ports;
    std::shared_ptr<RecordingTunnelService> service;

private:
    std::shared_ptr<test::RecordingPorts> given(const ConnectionInfo& info, User user)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mGiven.push_back({info.zone.zoneNumber(), user->userId(), std::move(user)});
        return ports;
    }
    std::mutex mMutex;
    std::vector<Given> mGiven;
};

ConnectionInfo zoneInfo(std::uint8_t zone, std::uint32_t userId)
{
    ConnectionInfo info;
    info.zone.setZoneNumber(zone);
    info.zone.setUserId(userId);
    info.zone.setSequential(true);
    Server server;
    server.setZoneNumber(zone);
    server.setIPv4Bytes({127, 0, 0, 1});
    server.setServerId(7);
    server.setWeight(100);
    server.setEnabled(true);
    info.servers.push_back(server);
    return info;
}

const std::string kDisconnectedNotice = "notice " + std::to_string(MessageID::ChangeUiStateToDisconnected);

class ConnectionManagerTest : public ::testing::Test
{
protected:
    ConnectionManagerTest()
        : journal(std::make_shared<test::Journal>()),
          host(std::make_shared<test::RecordingHost>(journal)),
          install(host),
          config(Utilities::from_utf8(scratch.file("client.ini"))),
          links(std::make_shared<TestLinks>(journal))
    {
        ConnectionManager::Setup setup;
        setup.links = links;
        setup.token = std::make_shared<test::FakeToken>(Utilities::Binary(32u, 0));
        setup.logoutToken = [this] { journal->add("logoutToken"); };
        setup.clientInfo = ClientInfoSources::system(std::string(8, '\x5a'));
        setup.clientInfo.resolution = [] { return std::string(); };
        setup.timings.reconnectWaitMin = setup.timings.reconnectWaitMax = std::chrono::milliseconds(10);
        setup.timings.receiveTimeout = std::chrono::milliseconds(50);
        setup.timings.sleepStep = std::chrono::milliseconds(10);
        manager = std::make_unique<ConnectionManager>(config, setup);
    }

    // Runs the work on a thread and fails (and ends the process) when it does not finish in time.
    static void bounded(const std::function<void()>& work, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        auto done = std::async(std::launch::async, work);
        if (done.wait_for(limit) != std::future_status::ready)
        {
            ADD_FAILURE() << "deadlock: the work did not end in " << limit.count() << " s";
            std::_Exit(1);
        }
        done.get();
    }

    TestScratchDirectory scratch{"/tmp/connection-manager"};
    std::shared_ptr<test::Journal> journal;
    std::shared_ptr<test::RecordingHost> host;
    UserInterfaceMessage install;
    ConfigFile config;
    std::shared_ptr<TestLinks> links;
    std::unique_ptr<ConnectionManager> manager;
};

TEST_F(ConnectionManagerTest, StopsOverlappingALoginNeverDeadlockNorStopTwice)
{
    if (::getenv("QUILOX_SANDBOX") == nullptr)
        GTEST_SKIP() << "needs the sandbox's network namespace";
    Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 892));
    for (std::uint32_t round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        const std::uint32_t userId = 100 + round;
        bounded([&] {
            manager->createConnection(zoneInfo(0, userId), false);
            manager->createConnection(zoneInfo(1, userId + 1000), false);
            // Let the first attempt reach the server now and then.
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 5));
            StopConnectionParams params;
            params.zone = 0;
            params.userId = userId;
            params.removePolicies = true;
            params.sendLogout = true;
            std::thread first([&] { manager->stopConnection(params); });
            std::thread second([&] { manager->stopConnection(params); });
            std::thread all([&] { manager->stopConnections(); });
            first.join();
            second.join();
            all.join();
        });
        EXPECT_EQ(manager->connectionCount(), 0u);
        EXPECT_FALSE(manager->hasConnection(userId));
    }
    // The last stop of each round cleared the tunnel service; no login got far enough for a
    // logout datagram.
    EXPECT_GE(journal->count("removeAllPolicies"), 20u);
    for (const auto& entry : journal->entries())
        EXPECT_NE(entry.rfind("sendLogout", 0), 0u) << entry;
}

TEST_F(ConnectionManagerTest, StopsAndReconnectsOfUnknownUsers)
{
    StopConnectionParams params;
    params.zone = 3;
    params.userId = 77;
    params.type = 39;
    params.logoutToken = true;
    manager->stopConnection(params);
    EXPECT_EQ(journal->count(kDisconnectedNotice), 1u);
    EXPECT_FALSE(journal->contains("logoutToken"));
    EXPECT_FALSE(journal->contains("removeAllPolicies"));

    manager->reconnect(3, 77, true);
    EXPECT_TRUE(journal->contains("deleteUser 77"));
    EXPECT_EQ(manager->connectionCount(), 0u);

    try
    {
        manager->findUserIDFromConnection(4);
        FAIL() << "no connection of zone 4";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Didn't disconnected because zone number [4] is invalid .");
    }

    manager->onStartup();
    EXPECT_TRUE(journal->contains("tunnel connect"));
    manager->setPraxPort(1999);
    EXPECT_TRUE(journal->contains("tunnel port 1999"));
}

TEST_F(ConnectionManagerTest, TheLastStopClearsThePoliciesAndLogsTheTokenOut)
{
    // No server listens: the connections retry in the background until they are stopped.
    manager->createConnection(zoneInfo(0, 1), false);
    manager->createConnection(zoneInfo(2, 2), false);
    EXPECT_EQ(manager->findUserIDFromConnection(2), 2u);
    EXPECT_EQ(manager->connectionCount(), 2u);
    // Each connection's links are made for its zone and user, and share one user record.
    std::map<unsigned, const ConnectionUser*> users;
    for (const auto& given : links->givens())
    {
        EXPECT_EQ(given.zone == 0 ? 1u : 2u, given.userId) << given.zone;
        EXPECT_TRUE(users.emplace(given.zone, given.user.get()).first->second == given.user.get()) << given.zone;
    }
    EXPECT_EQ((std::vector<unsigned>{0, 2}), (std::vector<unsigned>{users.begin()->first, users.rbegin()->first}));
    bounded([&] {
        StopConnectionParams params;
        params.zone = 0;
        params.userId = 1;
        params.logoutToken = true;
        manager->stopConnection(params);
    });
    EXPECT_FALSE(journal->contains("removeAllPolicies"));
    EXPECT_TRUE(journal->contains("logoutToken"));
    EXPECT_EQ(manager->connectionCount(), 1u);
    bounded([&] { manager->stopConnections(); });
    EXPECT_EQ(journal->count("removeAllPolicies"), 1u);
    EXPECT_EQ(journal->count(kDisconnectedNotice), 1u);
    EXPECT_EQ(manager->connectionCount(), 0u);
}
TEST_F(ConnectionManagerTest, GatewayActivityReachesTheTunnelOnlyForOneOfTheUsersGateways)
{
    const AddressV4 first(0x0302010A, 4503);
    const AddressV4 second(0x2907A8C0, 4504);
    links->ports->gateways = {first, second};
    manager->createConnection(zoneInfo(0, 1), false);
    struct Case
    {
        const char* name;
        std::uint32_t userId;
        std::vector<AddressV4> addresses;
        std::vector<std::string> reached;
    };
    const Case cases[] = {
        {"no connection of the user", 77, {first}, {}},
        {"not one of its gateways", 1, {AddressV4(0x0302010A, 4504), AddressV4(0x0402010A, 4503)}, {}},
        {"the first listed gateway", 1, {AddressV4(0x0402010A, 1), second, first}, {"gateway 192.168.7.41:4504 off"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = journal->entries().size();
        manager->changeGatewayActivityStatus(c.userId, c.addresses, false);
        const auto entries = journal->entries();
        std::vector<std::string> reached;
        for (auto i = before; i < entries.size(); ++i)
            if (entries[i].rfind("gateway ", 0) == 0)
                reached.push_back(entries[i]);
        EXPECT_EQ(c.reached, reached);
    }
    bounded([&] { manager->stopConnections(); });
}
// A management server on 127.0.0.1:892 that serves its connections one after the other, each
// with the frames of a certificate login up to a stage of the script; it answers nothing more
// and keeps the connection until the client closes it or the server stops. Every stage is
// counted: a frame it sends as it starts sending, one it receives once it is in.
class ScriptedServer
{
public:
    enum Stage
    {
        Accepted,
        SentSecond,
        GotThird,
        SentFourth,
        GotAuthenticated,
        SentSystemReady,
        GotSystemReadyAck,
        SentFinal,
        kStages
    };
    // The last stage of the n-th connection (from 0), and whether it closes the connection there.
    struct Step
    {
        Stage last;
        bool close;
    };
    using Script = std::function<Step(unsigned connection)>;

    explicit ScriptedServer(Script script)
        : mScript(std::move(script)), mListener(Poco::Net::SocketAddress("127.0.0.1", 892))
    {
        mThread = std::thread([this] { serve(); });
    }
    ~ScriptedServer()
    {
        mStopping = true;
        mThread.join();
    }

    // The number of connections that reached the stage.
    unsigned reached(Stage stage) const { return mReached[stage].load(); }
    // The number of connections the server is done with.
    unsigned finished() const { return mFinished.load(); }
    // Waits until n connections reached the stage; false after the deadline.
    bool waitFor(Stage stage, unsigned n, std::chrono::seconds deadline = std::chrono::seconds(30)) const
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (reached(stage) < n)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    void serve()
    {
        for (unsigned n = 0; !mStopping; ++n)
        {
            Poco::Net::StreamSocket socket;
            while (!mStopping)
            {
                if (mListener.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ))
                {
                    socket = mListener.acceptConnection();
                    break;
                }
            }
            if (mStopping)
                return;
            socket.setReceiveTimeout(Poco::Timespan(0, 20000));
            try
            {
                run(socket, mScript(n));
            }
            catch (const Poco::Exception&)
            {
                // The client went away in the middle of the script.
            }
            mFinished++;
        }
    }

    void run(Poco::Net::StreamSocket& socket, Step step)
    {
        MessageReceiver receiver(std::chrono::seconds(30));
        const auto stopping = [this] { return mStopping.load(); };
        Message message;
        receiver.receive(socket, message, {}, stopping);
        mReached[Accepted]++;
        messages::SystemReadyMessage ready;
        ready.set_user_name("alice");
        Message systemReady(FrameType::SystemReady);
        systemReady.setPayload(ready);
        // (stage, frame sent, or none: one received)
        const std::pair<Stage, std::optional<Message>> stages[] = {
            {SentSecond, Message(FrameType::AsymmetricAuthentication2)},
            {GotThird, std::nullopt},
            {SentFourth, Message(FrameType::AsymmetricAuthentication4)},
            {GotAuthenticated, std::nullopt},
            {SentSystemReady, systemReady},
            {GotSystemReadyAck, std::nullopt},
            {SentFinal, Message(FrameType::Final)},
        };
        for (const auto& stage : stages)
        {
            if (step.last < stage.first || mStopping)
                break;
            if (stage.second)
            {
                mReached[stage.first]++;
                send(socket, *stage.second);
            }
            else
            {
                receiver.receive(socket, message, {}, stopping);
                mReached[stage.first]++;
            }
        }
        if (step.close)
            return;
        // Holds the connection open, answering nothing, until the client closes it.
        char byte = 0;
        while (!mStopping)
        {
            try
            {
                if (socket.receiveBytes(&byte, 1) == 0)
                    return;
            }
            catch (const Poco::TimeoutException&)
            {
            }
        }
    }

    static void send(Poco::Net::StreamSocket& socket, Message message)
    {
        Poco::BasicFIFOBuffer<char> out(1024, true);
        message.serialize(out, false, Utilities::Binary());
        sendBuffered(socket, out, [] { return false; });
    }

    Script mScript;
    Poco::Net::ServerSocket mListener;
    std::atomic<bool> mStopping{false};
    std::array<std::atomic<unsigned>, kStages> mReached{};
    std::atomic<unsigned> mFinished{0};
    std::thread mThread;
};

ConnectionInfo certificateZone(std::uint8_t zone, std::uint32_t userId)
{
    ConnectionInfo info = zoneInfo(zone, userId);
    info.authenticationType = ConnectionInfo::kCertificate;
    return info;
}

// The keep-alive HMAC of AcceptingAuthentication's session MAC key, as the logout datagram carries it.
std::string expectedHmac(std::uint32_t userId)
{
    const std::string hmac = KeepAliveAuthenticator::compute(Utilities::Binary(32u, 0x43).data(), 32, userId);
    return Utilities::Binary(reinterpret_cast<const unsigned char*>(hmac.data()), static_cast<unsigned int>(hmac.size()))
        .toHexString();
}

TEST_F(ConnectionManagerTest, StopsInTheMiddleOfALoginSendALogoutOnlyPastSystemReady)
{
    if (::getenv("QUILOX_SANDBOX") == nullptr)
        GTEST_SKIP() << "needs the sandbox's network namespace";
    // Every connection gets the whole login; each round stops its connection right after the
    // server reached one stage of it, so the stops fall on every step of the login and of the
    // attempt thread, over and over.
    ScriptedServer server([](unsigned) { return ScriptedServer::Step{ScriptedServer::SentFinal, false}; });
    constexpr unsigned kRounds = 8 * ScriptedServer::kStages;
    for (unsigned round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        const std::uint32_t userId = 500 + round;
        const auto stage = static_cast<ScriptedServer::Stage>(round % ScriptedServer::kStages);
        std::array<unsigned, ScriptedServer::kStages> before{};
        bounded([&] {
            // The server is done with the rounds before: what it counts now is this round's.
            while (server.finished() < round)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (unsigned i = 0; i < ScriptedServer::kStages; ++i)
                before[i] = server.reached(static_cast<ScriptedServer::Stage>(i));
            manager->createConnection(certificateZone(0, userId), false);
            ASSERT_TRUE(server.waitFor(stage, before[stage] + 1));
            StopConnectionParams params;
            params.zone = 0;
            params.userId = userId;
            params.sendLogout = true;
            params.type = 29;
            manager->stopConnection(params);
        });
        EXPECT_EQ(manager->connectionCount(), 0u);
        const auto got = [&](ScriptedServer::Stage s) { return server.reached(s) > before[s]; };
        const bool logout = journal->contains("sendLogout " + std::to_string(userId));
        // A login that acknowledged the system ready message gets its logout, one that never
        // got that message none; the logout carries the login's HMAC and server.
        if (got(ScriptedServer::GotSystemReadyAck))
        {
            EXPECT_TRUE(logout);
        }
        if (!got(ScriptedServer::SentSystemReady))
        {
            EXPECT_FALSE(logout);
        }
        if (logout)
        {
            EXPECT_TRUE(journal->contains("logout datagram " + std::to_string(userId) + " 127.0.0.1 " +
                                          expectedHmac(userId)));
        }
    }
}

TEST_F(ConnectionManagerTest, AStopAfterALostAttemptSendsNoLogoutForTheNextOne)
{
    if (::getenv("QUILOX_SANDBOX") == nullptr)
        GTEST_SKIP() << "needs the sandbox's network namespace";
    // The first attempt gets past the system ready message and then loses its connection; the
    // second one is accepted and never answered. The stop ends the second attempt, whose login
    // got nowhere: no logout datagram.
    ScriptedServer server([](unsigned n) {
        return n == 0 ? ScriptedServer::Step{ScriptedServer::GotSystemReadyAck, true}
                      : ScriptedServer::Step{ScriptedServer::Accepted, false};
    });
    bounded([&] {
        manager->createConnection(certificateZone(0, 31), false);
        ASSERT_TRUE(server.waitFor(ScriptedServer::Accepted, 2));
        StopConnectionParams params;
        params.zone = 0;
        params.userId = 31;
        params.sendLogout = true;
        params.type = 29;
        manager->stopConnection(params);
    });
    EXPECT_EQ(server.reached(ScriptedServer::GotSystemReadyAck), 1u);
    EXPECT_FALSE(journal->contains("sendLogout 31"));
}

TEST_F(ConnectionManagerTest, AZoneWhoseServerNameDoesNotResolveFailsAlone)
{
    if (::getenv("QUILOX_SANDBOX") == nullptr)
        GTEST_SKIP() << "needs the sandbox's network namespace";
    // No name server answers in the sandbox's network.
    std::filesystem::remove("/etc/resolv.conf");
    std::ofstream("/etc/resolv.conf") << "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";
    Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 892));
    ConnectionInfo unknown = zoneInfo(0, 1);
    unknown.servers[0].setAddressKind(Server::HostName);
    unknown.servers[0].setAddressText("no-such-host.invalid");
    manager->createConnection(unknown, false);
    // The zone ends with its own failure, which is never retried.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!journal->contains("disconnected 0") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(journal->contains("disconnected 0"));
    // The other zone's login goes on to its server, past the check for a server in use.
    manager->createConnection(zoneInfo(1, 2), false);
    while (!journal->contains("tunnel port 999") && !journal->contains("disconnected 1") &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(journal->contains("tunnel port 999"));
    EXPECT_FALSE(journal->contains("disconnected 1"));
    bounded([&] { manager->stopConnections(); });
}
} // namespace
