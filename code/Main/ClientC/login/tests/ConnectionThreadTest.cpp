#include <gtest/gtest.h>

#include "login/Connection.h"
#include "login/tests/LoginFakes.h"

namespace quilox
{
namespace
{
class ThrowingToken : public test::FakeToken
{
public:
    ThrowingToken() : FakeToken(Utilities::Binary(32u, 0)) {}
    bool getForceChangePin() const override { throw std::logic_error("token reader broke"); }
};

struct Fixture
{
    explicit Fixture(std::shared_ptr<CurrentToken> token = nullptr)
        : journal(std::make_shared<test::Journal>()),
          installed(std::make_shared<test::RecordingHost>(journal)),
          fakes(std::make_shared<test::RecordingPorts>(journal)),
          token(token ? token : std::make_shared<test::FakeToken>(Utilities::Binary(32u, 0)))
    {
        UserInterfaceMessage::installAsLogReceiver();
        Loggable::fileUiMode();
    }
    ~Fixture() { UserInterfaceMessage uninstall(nullptr); }

    std::unique_ptr<Connection> connection(std::vector<Server> servers, ClientRunningMode mode = ClientRunningMode::Console)
    {
        ConnectionInfo info;
        info.zone.setZoneNumber(2);
        info.zone.setUserId(55);
        info.servers = std::move(servers);
        ConnectionTimings timings;
        timings.reconnectWaitMin = timings.reconnectWaitMax = std::chrono::milliseconds(1);
        timings.sleepStep = std::chrono::milliseconds(1);
        return std::make_unique<Connection>(info, false, mode, test::RecordingPorts::bundle(fakes, token),
                                            ReconnectSettings(false, 3), false, ClientInfoSources::system("pc"),
                                            timings);
    }

    std::shared_ptr<test::Journal> journal;
    UserInterfaceMessage installed;
    std::shared_ptr<test::RecordingPorts> fakes;
    std::shared_ptr<CurrentToken> token;
};

TEST(ConnectionThreadTest, ZoneWithoutActiveServerEndsAtOnceWith2049)
{
    Fixture f;
    Server inactive;
    auto connection = f.connection({inactive});
    connection->run();
    connection->wait();
    EXPECT_TRUE(f.journal->contains("connecting 2"));
    EXPECT_TRUE(f.journal->contains("log 4 [2049] Selected zone does not have any server."));
    EXPECT_EQ(1u, f.journal->count("disconnected 2"));
    EXPECT_FALSE(f.journal->contains("setPraxPort 999"));
}

TEST(ConnectionThreadTest, TokenFailuresEndTheThreadWithANotice)
{
    auto forced = std::make_shared<test::FakeToken>(Utilities::Binary(32u, 0));
    forced->forceChangePin = true;
    const std::vector<std::pair<std::shared_ptr<CurrentToken>, std::string>> cases = {
        {std::make_shared<ThrowingToken>(), "log 4 Connection stopped: token reader broke"},
        {forced, "log 4 [258] Manager has forced user to change pin."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.second);
        Fixture f(c.first);
        auto connection = f.connection({});
        connection->run();
        connection->wait();
        EXPECT_TRUE(f.journal->contains(c.second));
        EXPECT_EQ(1u, f.journal->count("disconnected 2"));
    }
}

TEST(ConnectionThreadTest, DestructionCancelsAndRunsTheDisconnectedScriptInModeZero)
{
    Fixture f;
    {
        auto connection = f.connection({}, ClientRunningMode::Normal);
        connection->stop(true, 29, "");
    }
    EXPECT_TRUE(f.journal->contains("deleteUser 55"));
    EXPECT_TRUE(f.journal->contains("removeDnses"));
    EXPECT_TRUE(f.journal->contains("stopContinuousCheck"));
    EXPECT_TRUE(f.journal->contains("runScript 2"));
}

TEST(ConnectionThreadTest, CancelledSleepReturnsEarly)
{
    Fixture f;
    auto connection = f.connection({});
    connection->cancel();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection->conditionalSleep(std::chrono::seconds(30)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
} // namespace
} // namespace quilox
