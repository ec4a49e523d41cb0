/*
 * Checks what the static functions of UserInterfaceMessage deliver to the installed host.
 * Constructing a UserInterfaceMessage installs its host for those functions, and constructing one
 * with null takes the host away again, so the order of the local objects matters in each test. A
 * recording host writes to a journal that the test compares, while the console tests compare the
 * printed text, colour codes included.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "Config/UserInterfaceLog.h"
#include "LoginFakes.h"
#include "UserInterfaceMessage.h"

namespace quilox
{
namespace
{
TEST(UserInterfaceMessageTest, WithoutHostPayloadsAreFreed)
{
    // The sanitizer build reports any payload left behind.
    UserInterfaceMessage none(nullptr);
    UserInterfaceMessage::connected(1, 2, "ip", "name");
    UserInterfaceMessage::alarm("update", "text");
    UserInterfaceMessage::healthCheckAlarm({UserInterfaceMessage::AlarmMessage(spdlog::level::warn, "a", "b", "c")});
    UserInterfaceMessage::handleException(Poco::Exception("x", 5));
    UserInterfaceMessage::selectMfaMethodOrCode({"otp", "push"}, 0);
    UserInterfaceMessage::showChangePinDialog();
}

TEST(UserInterfaceMessageTest, SystemReadyIsCompactJsonInFixedOrder)
{
    auto journal = std::make_shared<test::Journal>();
    UserInterfaceMessage host(std::make_shared<test::RecordingHost>(journal));
    UserInterfaceMessage::systemReady("u", "p", "1.2.3.4", "t", "o\"q", "s", "h", "1:2");
    UserInterfaceMessage none(nullptr);
    // The fields follow the argument order, and the quote in o"q must arrive escaped.
    EXPECT_EQ((std::vector<std::string>{
                  "systemReady {\"userName\":\"u\",\"personalName\":\"p\",\"lastLoginIP\":\"1.2.3.4\","
                  "\"lastLoginTime\":\"t\",\"offlineMessage\":\"o\\\"q\",\"tokenSerial\":\"s\",\"hostName\":\"h\","
                  "\"timeLimit\":\"1:2\"}"}),
              journal->entries());
}

TEST(UserInterfaceMessageTest, FoundationLogLinesReachTheHost)
{
    auto journal = std::make_shared<test::Journal>();
    UserInterfaceMessage host(std::make_shared<test::RecordingHost>(journal));
    UserInterfaceMessage::installAsLogReceiver();
    Loggable::fileUiMode();
    writeLogLine(spdlog::level::warn, Loggable::message("zone line", 7, 0, 2));
    // The log receiver is taken out before the host, so that no later log line is sent here.
    setUserInterfaceLog(nullptr);
    UserInterfaceMessage none(nullptr);
    // The 3 is the number of spdlog's warn level.
    EXPECT_TRUE(journal->contains("log 3 zone line")) << journal->entries().size();
}

// The zone is printed one higher than it is passed: 2 gives [3], and 255 gives [0], as 255 + 1
// does in eight bits. 254 prints no zone at all. Leading blanks are dropped, and info gets no
// colour of its own but still ends with the reset code.
TEST(UserInterfaceMessageTest, ConsolePrint)
{
    const std::vector<std::tuple<spdlog::level::level_enum, std::uint8_t, std::string, std::string>> cases = {
        {spdlog::level::info, 2, "  \tleading", "- [3] leading\n\x1b[0m"},
        {spdlog::level::err, 254, "bad", "\x1b[91m- bad\n\x1b[0m"},
        {spdlog::level::critical, 255, "x", "\x1b[31m- [0] x\n\x1b[0m"},
        {spdlog::level::debug, 0, "d", "\x1b[90m- [1] d\n\x1b[0m"},
        {spdlog::level::warn, 7, "w", "\x1b[93m- [8] w\n\x1b[0m"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream out;
        UserInterfaceMessage::printLog(std::get<0>(c), std::get<1>(c), std::get<2>(c), out);
        EXPECT_EQ(std::get<3>(c), out.str());
    }
}
} // namespace
} // namespace quilox

#include "UiHost.h"

namespace quilox
{
namespace
{
// Zones 0 and 1 start. When 0 disconnects, 1 is still connected and the callback must not run; it
// runs once, when 1 goes as well.
TEST(UiHostTest, EndsWhenNoZoneIsConnectingOrConnected)
{
    int ends = 0;
    std::ostringstream out;
    UserInterfaceMessage installed(std::make_shared<UiHost>([&ends] { ++ends; }, out));
    UserInterfaceMessage::connecting(0);
    UserInterfaceMessage::connecting(1);
    UserInterfaceMessage::connected(1, 77, "10.0.0.1", "gw");
    UserInterfaceMessage::disconnected(0);
    EXPECT_EQ(0, ends);
    // A zone's second "disconnected" (a refused key) does not count twice.
    UserInterfaceMessage::disconnected(0);
    EXPECT_EQ(0, ends);
    UserInterfaceMessage::disconnected(1);
    EXPECT_EQ(1, ends);
    UserInterfaceMessage::log(spdlog::level::info, "  line", 2);
    UserInterfaceMessage none(nullptr);
    // Only the connected message and the log line print anything here; connecting and disconnected
    // leave no text.
    EXPECT_EQ("- [2] User 77 is connected to gw (10.0.0.1)\n\x1b[0m- [3] line\n\x1b[0m", out.str());
}
} // namespace
} // namespace quilox
