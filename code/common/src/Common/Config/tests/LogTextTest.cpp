/*
 * Pins down the text rules of the logger without opening a log file: placeholder filling, the
 * bracketed zone, user and error prefixes, level names, and what reaches the user interface. Most
 * tests walk a table of inputs and expected results. The last three install a
 * RecordingUserInterface, send lines through showUiLog, operator<< or writeLogLine, and compare
 * what the recorder took. User-id logging and the print mode are static state of Loggable, so a
 * test sets what it relies on before it logs.
 */
#include <gtest/gtest.h>

#include "Config/Loggable.h"
#include "RecordingUserInterface.h"
#include "Utilities/Exceptions.h"

using quilox::Loggable;
using spdlog::level::level_enum;
namespace level = spdlog::level;

namespace
{
// Each value replaces the first %s still in the text, including one brought in by an earlier
// value: "%s and %s" with "%s" stays the same after the first step and becomes "b and %s" after
// the second. Surplus values are dropped, surplus placeholders stay, and %d is plain text. An
// 8-bit integer must print as a number, not as a character.
TEST(LogTextTest, FormatPlaceholders)
{
    const std::string a = "a";
    const struct
    {
        std::string actual;
        const char* expected;
    } cases[] = {
        {Loggable::format("x %s y %s", a, "b"), "x a y b"},
        {Loggable::format("x %s y %s", a), "x a y %s"},
        {Loggable::format("%s", a, "b", "c"), "a"},
        {Loggable::format("no placeholder", a), "no placeholder"},
        {Loggable::format("%s and %s", "%s", "b"), "b and %s"},
        {Loggable::format("%s|%s|%s|%s", std::uint8_t(7), std::uint16_t(65535), std::uint32_t(4294967295u),
                          std::uint64_t(18446744073709551615ull)),
         "7|65535|4294967295|18446744073709551615"},
        {Loggable::format("%d %s", "v"), "%d v"},
        {Loggable::format("plain"), "plain"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.actual, c.expected);
    }
}

class MessageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Loggable::enableUserIdLogging(); }
};

// Zones count from 0 inside and from 1 in the text, so zone 3 with user 5 and error 7 gives "[4:5]
// [7] text". Zone 255 means no zone and leaves a bare "[9]" for user 9. User 0 and error 0 add
// nothing.
TEST_F(MessageTest, Composition)
{
    const struct
    {
        std::uint32_t userId;
        std::uint32_t error;
        std::uint8_t zone;
        const char* expected;
    } cases[] = {
        {17, 0, 0, "[1:17] text"},      {0, 2058, 255, "[2058] text"}, {0, 0, 255, "text"},
        {0, 0, 254, "[255] text"},      {0, 0, 255 - 1, "[255] text"}, {5, 7, 3, "[4:5] [7] text"},
        {9, 0, 255, "[9] text"},        {0, 0, 0, "[1] text"},
    };
    for (const auto& c : cases)
    {
        const quilox::LogLine line = Loggable::message("text", c.userId, c.error, c.zone);
        EXPECT_EQ(static_cast<const std::string&>(line), c.expected);
        // The zone travels beside the text unchanged, so 255 stays 255 here.
        EXPECT_EQ(line.zone(), c.zone);
    }
}

TEST_F(MessageTest, FromExceptions)
{
    const quilox::ServerNotFoundException named(2049);
    const quilox::AuthInvalidContent sentence(292);
    const Poco::Exception server("abc", 300);
    EXPECT_EQ(Loggable::getExceptionMessage(named), "Selected zone does not have any server.");
    EXPECT_EQ(Loggable::getExceptionMessage(sentence), "Received authentication message has invalid content.");
    EXPECT_EQ(Loggable::getExceptionMessage(server), "abc");
    EXPECT_EQ(Loggable::getExceptionMessage(quilox::AuthInvalidContent("extra", 292)),
              "Received authentication message has invalid content.: extra");

    EXPECT_EQ(static_cast<const std::string&>(Loggable::message(sentence, 3, 1)),
              "[2:3] [292] Received authentication message has invalid content.");
    // The last argument is no zone: zone 0 would have put "[1]" in front.
    EXPECT_EQ(static_cast<const std::string&>(Loggable::message("Login failed", server, 0)), "[300] Login failed: abc");
}

// The group must start at the first or second character, and the number is returned as written,
// without subtracting 1. It is reduced to 8 bits: 300 gives 300 - 256 = 44, and the 14-digit
// number gives 242. Letters count as 0 and the group is still removed. With 18 digits, no closing
// bracket or no group, the result is 255 and the text is untouched.
TEST(LogTextTest, ZoneExtraction)
{
    const struct
    {
        const char* text;
        std::uint8_t zone;
        const char* rest;
    } cases[] = {
        {"[1:17] text", 1, " text"},
        {"[3] text", 3, " text"},
        {" [4] text", 4, " text"},
        {"  [4] text", 255, "  [4] text"},
        {"[12345678901234] x", 255 & (12345678901234ull % 256), " x"},
        {"[123456789012345678] x", 255, "[123456789012345678] x"},
        {"[abc] x", 0, " x"},
        {"[300] x", 44, " x"},
        {"[7 x", 255, "[7 x"},
        {"x] [7] y", 255, "x] [7] y"},
        {"[7] a:b", 7, " a:b"},
        {"no group", 255, "no group"},
        {"", 255, ""},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(Loggable::extractZoneNumber(text), c.zone) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// A group is removed only at the very end of the text and with at most nine digits. The space
// before it stays, and an empty "[]" goes as well.
TEST(LogTextTest, ErrorNumberRemoval)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"failed [2058]", "failed "},
        {"failed [123456789]", "failed "},
        {"failed [1234567890]", "failed [1234567890]"},
        {"a [1] b", "a [1] b"},
        {"]", "]"},
        {"[]", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        Loggable::removeErrorNumber(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

// Names match exactly and in lower case. Whatever is not in the list becomes err, and that
// includes "warning", since the accepted spelling is "warn".
TEST(LogTextTest, LevelNames)
{
    const struct
    {
        const char* name;
        level_enum level;
    } names[] = {
        {"trace", level::trace}, {"debug", level::debug}, {"info", level::info},   {"warn", level::warn},
        {"err", level::err},     {"critical", level::critical}, {"off", level::off},
        {"error", level::err},   {"warning", level::err}, {"INFO", level::err}, {"", level::err},
    };
    for (const auto& c : names)
    {
        EXPECT_EQ(Loggable::getLoggerLevel(c.name), c.level) << c.name;
    }
    const char* expected[] = {"trace", "debug", "info", "warn", "err", "critical", "off"};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(Loggable::getLoggerLevelString(i), expected[i]);
    }
    // Indexes outside 0 to 6 fall back to "err" on both sides.
    EXPECT_EQ(Loggable::getLoggerLevelString(7), "err");
    EXPECT_EQ(Loggable::getLoggerLevelString(-1), "err");
}

// Trace, debug and off lines are not shown. For the others the parsed zone is lowered by one in 8
// bits: "[3:17]" gives 2, no group gives 255 - 1 = 254, and "[0]" wraps to 255. The trailing error
// group goes, and the warning keeps just the sentence after "Zone 2:".
TEST(UserInterfaceOutputTest, ShownLines)
{
    RecordingUserInterface ui;
    Loggable::showUiLog(level::debug, "[1] hidden");
    Loggable::showUiLog(level::trace, "[1] hidden");
    Loggable::showUiLog(level::off, "[1] hidden");
    Loggable::showUiLog(level::info, "[1] shown [2058]");
    Loggable::showUiLog(level::warn, "[3:17] Zone 2: System is ready. Enjoy");
    Loggable::showUiLog(level::err, "no zone");
    Loggable::showUiLog(level::critical, "[0] wraps");
    const std::vector<UiLine> expected = {
        {level::info, " shown ", 0},
        {level::warn, " System is ready.", 2},
        {level::err, "no zone", 254},
        {level::critical, " wraps", 255},
    };
    EXPECT_EQ(ui.take(), expected);
}

// A composed line brings its own zone: 4 arrives as 4, and 255 arrives as 254, the value for no
// zone. A leading error number must not be taken for a zone, so "[2058]" stays in the text, while
// a user prefix is removed.
TEST(UserInterfaceOutputTest, ComposedLinesKeepTheirZone)
{
    RecordingUserInterface ui;
    Loggable::enableUserIdLogging();
    using quilox::operator<<;
    Loggable::uiMode();
    level::info << Loggable::message("user only", 17, 0, 255);
    Loggable::uiMode();
    level::info << Loggable::message("error only", 0, 2058, 255);
    Loggable::uiMode();
    level::warn << Loggable::message("zoned", 17, 0, 4);
    Loggable::uiMode();
    quilox::writeLogLine(level::err, Loggable::message("written", 0, 0, 254));
    const std::vector<UiLine> expected = {
        {level::info, " user only", 254},
        {level::info, "[2058] error only", 254},
        {level::warn, " zoned", 4},
        {level::err, " written", 254},
    };
    EXPECT_EQ(ui.take(), expected);
}

// A chosen mode holds for one line, then FileUi returns. The using-declaration is needed because
// neither a level nor a string literal belongs to namespace quilox, so argument-dependent lookup
// would not find the operator.
TEST(UserInterfaceOutputTest, PrintModeIsOneShot)
{
    RecordingUserInterface ui;
    using quilox::operator<<;
    Loggable::fileMode();
    EXPECT_EQ(level::info << "to file", level::info);
    EXPECT_EQ(Loggable::printMode(), Loggable::PrintMode::FileUi);
    level::info << "to both";
    Loggable::uiMode();
    level::info << "to ui";
    // A value outside the enumeration must keep the line away from the user interface.
    Loggable::setPrintMode(static_cast<Loggable::PrintMode>(9));
    level::info << "unknown mode: file";
    const std::vector<UiLine> expected = {{level::info, "to both", 254}, {level::info, "to ui", 254}};
    EXPECT_EQ(ui.take(), expected);
}
} // namespace
