#include <malloc.h>

#include <sstream>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILOX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILOX_ADDRESS_SANITIZER 1
#endif
#if QUILOX_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "Config/UserInterfaceLog.h"
#include "login/tests/LoginFakes.h"
#include "notices/UserInterfaceMessage.h"

namespace quilox
{
namespace
{
// Every notice once, each with its payload.
void postEveryNotice()
{
    UserInterfaceMessage::log(spdlog::level::info, "line", 1);
    UserInterfaceMessage::attachedToken("a", "b");
    UserInterfaceMessage::detachedToken("a", "b");
    UserInterfaceMessage::refreshTokensList();
    UserInterfaceMessage::applyTokenLocked(true);
    UserInterfaceMessage::connected(1, 2, "ip", "name");
    UserInterfaceMessage::connecting(1);
    UserInterfaceMessage::disconnected(1);
    UserInterfaceMessage::changeUiStateToDisconnected(1);
    UserInterfaceMessage::changeUiStateToReconnected(1);
    UserInterfaceMessage::handleException(Poco::Exception("x", 5));
    UserInterfaceMessage::initializedService(true);
    UserInterfaceMessage::alarm("update", "text");
    UserInterfaceMessage::systemReady("u", "p", "1.2.3.4", "t", "o", "s", "h", "1:2");
    UserInterfaceMessage::showChangePinDialog();
    UserInterfaceMessage::updateUserID(1, 2);
    UserInterfaceMessage::sendQrCode("otpauth://totp/x");
    UserInterfaceMessage::readOtp(1, "otp", "+1", 60);
    UserInterfaceMessage::selectMfaMethodOrCode({"otp", "push"}, 0);
    UserInterfaceMessage::showPushNotificationDialog(1);
    UserInterfaceMessage::services("[]");
    UserInterfaceMessage::healthCheckAlarm({UserInterfaceMessage::AlarmMessage(spdlog::level::warn, "a", "b", "c")});
}

TEST(UserInterfaceMessageTest, WithoutHostPayloadsAreFreed)
{
    UserInterfaceMessage none(nullptr);
    postEveryNotice(); // what the first notices set up for good is not counted
#if QUILOX_ADDRESS_SANITIZER
    // The leak checker's own count: payloads left behind are leaks now, not only at exit.
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#else
    // The allocator's bytes in use: a payload left behind in each round holds at least 32 of them.
    constexpr std::size_t kRounds = 4000;
    const std::size_t before = mallinfo2().uordblks;
    for (std::size_t i = 0; i < kRounds; ++i)
        postEveryNotice();
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + kRounds * 8) << "bytes in use before " << before << ", after " << after;
#endif
}

TEST(UserInterfaceMessageTest, SystemReadyIsCompactJsonInFixedOrder)
{
    auto journal = std::make_shared<test::Journal>();
    UserInterfaceMessage host(std::make_shared<test::RecordingHost>(journal));
    UserInterfaceMessage::systemReady("u", "p", "1.2.3.4", "t", "o\"q", "s", "h", "1:2");
    UserInterfaceMessage none(nullptr);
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
    setUserInterfaceLog(nullptr);
    UserInterfaceMessage none(nullptr);
    EXPECT_TRUE(journal->contains("log 3 zone line")) << journal->entries().size();
}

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

#include "console/UiHost.h"

namespace quilox
{
namespace
{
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
    EXPECT_EQ("- [2] User 77 is connected to gw (10.0.0.1)\n\x1b[0m- [3] line\n\x1b[0m", out.str());
}
} // namespace
} // namespace quilox
