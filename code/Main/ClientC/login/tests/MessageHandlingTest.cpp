#include <Poco/FIFOBuffer.h>
#include <gtest/gtest.h>

#include "login/ConnectionMessageHandler.h"
#include "login/tests/LoginFakes.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
// A handler over fakes with everything the client sends kept as frame types.
struct Fixture
{
    explicit Fixture(Version version = Version(6, 10, 1, 42544), std::uint32_t userId = 1234)
        : journal(std::make_shared<test::Journal>()),
          host(std::make_shared<test::RecordingHost>(journal)),
          installed(host),
          token(std::make_shared<test::FakeToken>(Utilities::Binary(32u, 0))),
          fakes(std::make_shared<test::RecordingPorts>(journal)),
          ports(test::RecordingPorts::bundle(fakes, token)),
          out(1024, true),
          auth(out, userId, version)
    {
        UserInterfaceMessage::installAsLogReceiver();
        Loggable::fileUiMode();
        session.userId = userId;
        session.serverIp = "192.0.2.1";
        session.tunnelPort = 999;
        handler = std::make_unique<ConnectionMessageHandler>(session, ports, auth, out, [this] { drain(); }, false);
    }
    ~Fixture()
    {
        handler.reset();
        UserInterfaceMessage uninstall(nullptr);
    }

    void drain()
    {
        while (out.used() > 0)
        {
            Message m;
            m.deserialize(out, Utilities::Binary());
            sent.push_back(static_cast<int>(m.getType()));
            sentPayloads.push_back(m.getPayloadLength());
        }
    }

    static Message of(std::uint8_t type, const google::protobuf::Message* payload = nullptr)
    {
        Message message(static_cast<FrameType>(type));
        if (payload != nullptr)
            message.setPayload(*payload);
        return message;
    }

    void login()
    {
        handler->sendAuthenticationMessage1();
        handler->handle(of(4));
        handler->handle(of(6));
        sent.clear();
    }

    // The code the message fails with; 0 when it is handled.
    int codeOf(const Message& message)
    {
        try
        {
            handler->handle(message);
            return 0;
        }
        catch (const Poco::Exception& e)
        {
            return e.code();
        }
    }

    std::shared_ptr<test::Journal> journal;
    std::shared_ptr<test::RecordingHost> host;
    UserInterfaceMessage installed;
    std::shared_ptr<test::FakeToken> token;
    std::shared_ptr<test::RecordingPorts> fakes;
    ConnectionPorts ports;
    Poco::BasicFIFOBuffer<char> out;
    test::AcceptingAuthentication auth;
    LoginSession session;
    std::unique_ptr<ConnectionMessageHandler> handler;
    std::vector<int> sent;
    std::vector<std::uint32_t> sentPayloads;
};

TEST(MessageHandlingTest, OnlyTheNextHandshakeReplyAndErrorsBeforeTheFourthMessage)
{
    // Before message 2, before message 4, and after the handshake: the types that are refused.
    for (int type = 0; type < 256; ++type)
    {
        SCOPED_TRACE(type);
        {
            Fixture f;
            const int code = f.codeOf(Fixture::of(static_cast<std::uint8_t>(type)));
            EXPECT_EQ(type == 4 ? 0 : type == 30 ? 0 : 293, code);
        }
        {
            Fixture f;
            f.handler->handle(Fixture::of(4));
            const int code = f.codeOf(Fixture::of(static_cast<std::uint8_t>(type)));
            EXPECT_EQ(type == 6 || type == 30 ? 0 : 293, code);
        }
        {
            Fixture f;
            f.login();
            const bool handshake = type == 4 || type == 6 || type == 8 || type == 10;
            const int code = f.codeOf(Fixture::of(static_cast<std::uint8_t>(type)));
            if (handshake)
            {
                EXPECT_EQ(293, code);
            }
            else if (type == 32)
            {
                EXPECT_EQ(307, code);
            }
            else
            {
                EXPECT_NE(293, code);
            }
        }
    }
}

TEST(MessageHandlingTest, NothingIsAcceptedAfterTheFinalMessage)
{
    Fixture f;
    f.login();
    EXPECT_TRUE(f.handler->handle(Fixture::of(26)));
    EXPECT_EQ(293, f.codeOf(Fixture::of(12)));
    EXPECT_EQ(293, f.codeOf(Fixture::of(30)));
}

TEST(MessageHandlingTest, ReceiveKeyExistsOnlyAfterTheFourthMessage)
{
    Fixture f;
    f.handler->sendAuthenticationMessage1();
    f.handler->handle(Fixture::of(4));
    EXPECT_EQ(0u, f.handler->receiveKey().length());
    f.handler->handle(Fixture::of(6));
    EXPECT_EQ(32u, f.handler->receiveKey().length());
    EXPECT_EQ((std::vector<int>{3, 5, 11}), f.sent);
}

TEST(MessageHandlingTest, AcknowledgementsOfEachConfigurationMessage)
{
    // received type, what the client sends back
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {12, {12}}, {14, {14}}, {15, {}}, {16, {16}}, {17, {17}}, {18, {18}}, {19, {19}},
        {24, {24}}, {25, {25}}, {31, {31}}, {26, {}},   {50, {50}}, {2, {2}},   {11, {11}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        Fixture f;
        f.login();
        f.handler->handle(Fixture::of(static_cast<std::uint8_t>(c.first)));
        EXPECT_EQ(c.second, f.sent);
        for (std::size_t i = 0; i < f.sent.size(); ++i)
        {
            if (f.sent[i] != 14)
            {
                EXPECT_EQ(0u, f.sentPayloads[i]);
            }
        }
    }
}

TEST(MessageHandlingTest, HealthCheckWithSilentAgentIgnoredSendsOneResponseAndGoesOn)
{
    Fixture f;
    f.session.ignoreAgentProblems = true;
    f.fakes->agentFails = true;
    f.login();
    EXPECT_EQ(0, f.codeOf(Fixture::of(14)));
    EXPECT_EQ((std::vector<int>{14}), f.sent);
    EXPECT_TRUE(f.journal->contains("log 2 Error on apply health check command, And the close mechanism was ignored."));
}

TEST(MessageHandlingTest, SilentAgentEndsTheAttemptUnlessIgnored)
{
    for (int type : {12, 14, 19})
    {
        SCOPED_TRACE(type);
        Fixture f;
        f.fakes->agentFails = true;
        f.login();
        EXPECT_EQ(1536, f.codeOf(Fixture::of(static_cast<std::uint8_t>(type))));
    }
}

TEST(MessageHandlingTest, PoliciesArePushedOnceOnTheFirstLaterMessage)
{
    Fixture f;
    f.login();
    f.handler->handle(Fixture::of(18));
    EXPECT_EQ(0u, f.journal->count("sendPolicies 0"));
    f.handler->handle(Fixture::of(17));
    f.handler->handle(Fixture::of(31));
    EXPECT_EQ(0u, f.journal->count("sendPolicies 0"));
    f.handler->handle(Fixture::of(19));
    f.handler->handle(Fixture::of(24));
    f.handler->handle(Fixture::of(17));
    f.handler->handle(Fixture::of(25));
    EXPECT_EQ(1u, f.journal->count("sendPolicies 0"));
    EXPECT_TRUE(f.handler->policiesApplied());
}

TEST(MessageHandlingTest, ForcedPinChangeAfterTheAcknowledgement)
{
    Fixture f;
    f.login();
    messages::ClientOptionsMessage options;
    options.set_force_change_pin(true);
    EXPECT_EQ(258, f.codeOf(Fixture::of(12, &options)));
    EXPECT_EQ((std::vector<int>{12}), f.sent);
}

TEST(MessageHandlingTest, ErrorMessageEndsWithTheServersCodeAndFilteredText)
{
    Fixture f;
    messages::ErrorMessage error;
    error.set_code(771);
    error.set_message("Denied\x1b[2J now");
    try
    {
        f.handler->handle(Fixture::of(30, &error));
        FAIL();
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(771, e.code());
        EXPECT_EQ(std::string::npos, e.message().find('\x1b'));
    }
}

TEST(MessageHandlingTest, SecondFactorRequests)
{
    Fixture f;
    f.login();
    messages::MfaTypeRequest request;
    request.set_type(messages::TOTP);
    f.handler->handle(Fixture::of(33, &request));
    request.set_type(messages::SMS_OTP);
    request.set_phone_number("+100");
    f.handler->handle(Fixture::of(33, &request));
    request.set_type(messages::PUSH);
    f.handler->handle(Fixture::of(33, &request));
    request.set_type(messages::QR_CODE);
    f.handler->handle(Fixture::of(33, &request));
    EXPECT_EQ((std::vector<int>{34, 34}), f.sent);
    EXPECT_TRUE(f.journal->contains("otp totp "));
    EXPECT_TRUE(f.journal->contains("otp otp +100"));
    EXPECT_TRUE(f.journal->contains("showPushNotificationDialog"));
    // The registration ends the login first; the connection shows the code afterwards.
    EXPECT_EQ(307, f.codeOf(Fixture::of(32)));
    EXPECT_FALSE(f.journal->contains("qrCode"));
}

TEST(MessageHandlingTest, FinalStepAlarmsAndLines)
{
    struct Case
    {
        Version version;
        std::uint32_t userId;
        bool update;
        bool longReady;
    };
    const std::vector<Case> cases = {
        {Version(6, 10, 1, 42545), 100, true, false},
        {Version(6, 10, 1, 42544), 101, false, true},
        {Version(6, 10, 0, 50000), 1234, false, true},
        {Version(7, 0, 0, 0), 5, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version.toString());
        Fixture f(c.version, c.userId);
        f.login();
        messages::ClientOptionsMessage options;
        options.set_enable_notify_updates(true);
        f.handler->handle(Fixture::of(12, &options));
        messages::SystemReadyMessage ready;
        ready.set_user_name("bob");
        f.handler->handle(Fixture::of(25, &ready));
        f.handler->handle(Fixture::of(26));
        const std::string alarm = "alarm update A new update is now available. Please update your client to " +
                                  c.version.toString() + " version.";
        EXPECT_EQ(c.update, f.journal->contains(alarm));
        EXPECT_EQ(c.longReady ? "System is ready.(bob:\t:\t)" : "System is ready.",
                  ConnectionMessageHandler::systemReadyText(c.userId, ready));
        EXPECT_TRUE(f.journal->contains("prepareServices"));
        EXPECT_EQ("bob", f.token->tokenName);
    }
}

TEST(MessageHandlingTest, StayConnectedText)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2:30", "2 hour(s) and 30 minutes"}, {"0:45", "45 minutes"}, {"3:0", "3 hour(s)"},
        {" 1 : 5 ", "1 hour(s) and 5 minutes"}, {"2", ""}, {"", ""}, {"a:b", ""}, {"::7:", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, ConnectionMessageHandler::stayConnectedText(c.first)) << c.first;
}

TEST(MessageHandlingTest, MeaningfulSubstringCutsOnlyOnCharacterBoundaries)
{
    const std::string e = "\xC3\xA9";     // 2 bytes
    const std::string euro = "\xE2\x82\xAC"; // 3 bytes
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
        {"abcdef", 4, "abcd"},
        {"ab", 16, "ab"},
        {"a" + e + "b", 2, "a"},
        {"a" + e + "b", 3, "a" + e},
        {euro + euro, 4, euro},
        {euro + euro, 6, euro + euro},
        {std::string(15, 'x') + euro, 16, std::string(15, 'x')},
        {"a\xF0\x9F\x98\x80", 4, "a"},
        {"", 16, ""},
    };
    for (const auto& c : cases)
    {
        const std::string cut = ConnectionMessageHandler::getMeaningfulSubstring(std::get<0>(c), std::get<1>(c));
        EXPECT_EQ(std::get<2>(c), cut);
        EXPECT_LE(cut.size(), std::get<1>(c));
    }
    // The step over one character, by the byte that opens it.
    const std::vector<std::pair<unsigned char, std::size_t>> steps = {
        {'a', 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC3, 2}, {0xDF, 2}, {0xE2, 3}, {0xEF, 3}, {0xF0, 4}, {0xF8, 1},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.second, ConnectionMessageHandler::getCharLen(step.first)) << int{step.first};
}

TEST(MessageHandlingTest, ServerAccessPolicyFailureIsOnlyLogged)
{
    Fixture f;
    f.login();
    messages::ServerAccessPolicyMessage policies;
    auto* gateway = policies.add_gateways_info();
    gateway->add_access_addresses()->set_port(999);
    gateway->add_access_addresses()->set_port(4000);
    f.handler->handle(Fixture::of(15, &policies));
    EXPECT_TRUE(f.journal->contains("gatewayPorts 4000"));
    EXPECT_TRUE(f.sent.empty());
}
} // namespace
} // namespace quilox

#include "login/LoginStateMachine.h"

namespace quilox
{
namespace
{
TEST(LoginStateMachineTest, CertificateLoginWaitsForEightThenTen)
{
    LoginStateMachine state(true);
    EXPECT_THROW(state.admit(4), AuthMismatchedMessages);
    EXPECT_NO_THROW(state.admit(8));
    state.secondHandled();
    EXPECT_THROW(state.admit(6), AuthMismatchedMessages);
    EXPECT_THROW(state.admit(8), AuthMismatchedMessages);
    EXPECT_NO_THROW(state.admit(10));
    state.fourthVerified();
    EXPECT_THROW(state.admit(10), AuthMismatchedMessages);
    EXPECT_NO_THROW(state.admit(33));
}
} // namespace
} // namespace quilox
