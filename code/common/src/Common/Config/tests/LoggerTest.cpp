/*
 * Runs the real logger against files and checks what ends up on disk. A test builds LogConfigs
 * with configs(), passes them to initializeLogger, writes lines, and calls Loggable::shutdown()
 * before reading, because shutdown drains pending lines to the file. The exceptions are the
 * periodic flush test, which polls a live logger, and tests that look at settings or paths alone.
 * The logger is process-wide, so TearDown shuts it down and clears the user-interface callback for
 * the next test.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "Config/ConfigFile.h"
#include "Config/Loggable.h"
#include "Config/ServiceLogPath.h"
#include "RecordingUserInterface.h"
#include "ScratchDirectory.h"
#include "Utilities/TextConversions.h"

using quilox::LogConfigs;
using quilox::Loggable;
using quilox::LogPathPolicy;
namespace level = spdlog::level;
namespace fs = boost::filesystem;

namespace
{
// The default path for this test program, which SettingsFromAnIniSection compares with
// LogConfigs(). Tests of the fallback look for their lines here.
const char* const kSelfLog = "/var/log/xant/quilox_config_logger_test.log";

// A missing file gives an empty string, just like an empty one, so tests that care about the
// difference ask fs::exists.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The newline that ends the last line adds no empty element, so the size is the number of log
// lines.
std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> result;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
    {
        result.push_back(line);
    }
    return result;
}

// The logger writes fixed paths under /var/log: these run only in the private mount namespace.
class LoggerTest : public ::testing::Test
{
protected:
    // A skip here keeps the test body from running, but googletest still calls TearDown.
    void SetUp() override
    {
        if (!inSandbox())
        {
            GTEST_SKIP() << "writes /var/log: runs only in the sandbox";
        }
        // The mode is set explicitly because create_directories is subject to the umask, and the
        // service path rules refuse a directory that others can write to.
        fs::create_directories("/var/log/xant");
        ::chmod("/var/log/xant", 0755);
    }
    void TearDown() override
    {
        // Shutdown comes first so that the logger has let go of the default file before it is
        // removed. Removing a file that does not exist is no error.
        Loggable::shutdown();
        quilox::setUserInterfaceLog(nullptr);
        fs::remove(kSelfLog);
    }

    // Level trace lets every line through, and the bare "%v" writes the message alone, so file
    // content can be compared with the logged text directly.
    LogConfigs configs(const std::string& name, const std::string& pattern = "%v") const
    {
        LogConfigs result;
        result.path = Utilities::from_utf8(scratch_.file(name));
        result.level = level::trace;
        result.pattern = pattern;
        return result;
    }

    // Declared before loggable_ and therefore destroyed after it, so the directory outlives the
    // logger object that writes into it.
    ScratchDirectory scratch_;
    Loggable loggable_;
};

TEST_F(LoggerTest, LinesFollowThePatternAndTheLevel)
{
    // Takes the default pattern instead of "%v", since the timestamp and level letter are what
    // this test matches.
    LogConfigs settings = configs("app.log", LogConfigs().pattern);
    settings.level = level::info;
    loggable_.initializeLogger(settings);
    Loggable::printLogInFile(level::debug, "hidden");
    // Braces and percent signs must arrive as they are: the text is data, not a format string.
    Loggable::printLogInFile(level::info, "shown {} 100%");
    Loggable::printLogInFile(level::err, "error line");
    Loggable::shutdown();

    const std::vector<std::string> written = lines(scratch_.file("app.log"));
    ASSERT_EQ(written.size(), 2u) << readFile(scratch_.file("app.log"));
    const std::string stamp = R"(\[\d{4}\.\d{2}\.\d{2}-\d{2}:\d{2}:\d{2}\.\d{3}\|)";
    EXPECT_TRUE(std::regex_match(written[0], std::regex(stamp + R"(I\]: shown \{\} 100%)"))) << written[0];
    EXPECT_TRUE(std::regex_match(written[1], std::regex(stamp + R"(E\]: error line)"))) << written[1];
}

// "one" goes to the file only. "two" goes to both places because the mode has returned to its
// default, and "three" to the user interface only. "four" is sent to both, but the user interface
// does not show debug lines.
TEST_F(LoggerTest, RouterSendsLinesWhereTheModeSays)
{
    using quilox::operator<<;
    loggable_.initializeLogger(configs("route.log"));
    {
        // The inner scope matters: the recorder's destructor removes the callback, which sets up
        // the case of a process without a user interface below.
        RecordingUserInterface ui;
        Loggable::fileMode();
        level::info << "one";
        level::info << "two";
        Loggable::uiMode();
        level::info << "three";
        Loggable::fileUiMode();
        level::debug << "four";
        const std::vector<UiLine> expected = {{level::info, "two", 254}, {level::info, "three", 254}};
        EXPECT_EQ(ui.take(), expected);
    }
    // A process without a user interface writes every line to the file.
    Loggable::uiMode();
    level::info << "five";
    Loggable::shutdown();
    EXPECT_EQ(lines(scratch_.file("route.log")), (std::vector<std::string>{"one", "two", "four", "five"}));
}

// Level off silences the file even for critical lines, but must not affect what the user sees.
TEST_F(LoggerTest, LevelOffKeepsTheUserInterface)
{
    using quilox::operator<<;
    LogConfigs settings = configs("off.log");
    settings.level = level::off;
    loggable_.initializeLogger(settings);
    RecordingUserInterface ui;
    Loggable::fileUiMode();
    level::critical << "still shown";
    Loggable::shutdown();
    EXPECT_EQ(readFile(scratch_.file("off.log")), "");
    EXPECT_EQ(ui.take(), (std::vector<UiLine>{{level::critical, "still shown", 254}}));
}

// A line takes 1001 bytes with its newline, so a file of 1 MiB holds 1048576 / 1001 = 1047 of
// them. The 3600 lines cause three rotations and leave 459 in rot.log. Without purging, the oldest
// 1047 would be in rot.3.log.
TEST_F(LoggerTest, RotationKeepsPurgeCountFiles)
{
    LogConfigs settings = configs("rot.log");
    settings.size = 1;
    settings.purgeCount = 2;
    loggable_.initializeLogger(settings);
    const std::string line(1000, 'r');
    for (int i = 0; i < 3600; ++i)
    {
        Loggable::printLogInFile(level::info, line);
    }
    Loggable::shutdown();

    for (const char* name : {"rot.log", "rot.1.log", "rot.2.log"})
    {
        ASSERT_TRUE(fs::exists(scratch_.file(name))) << name;
        EXPECT_LE(fs::file_size(scratch_.file(name)), 1024u * 1024u) << name;
        EXPECT_GT(fs::file_size(scratch_.file(name)), 0u) << name;
    }
    EXPECT_FALSE(fs::exists(scratch_.file("rot.3.log")));
    EXPECT_EQ(lines(scratch_.file("rot.1.log")).size(), (1024u * 1024u) / (line.size() + 1)) << "full rotated files";
}

// Zero selects the defaults, a queue of 1024 and a size of 50. Four writers with 2000 lines each
// far exceed that queue, so a count of 8000 shows that a full queue loses nothing. At 5 bytes a
// line, the file stays well below rotation.
TEST_F(LoggerTest, ZeroQueueAndZeroSizeMeanTheDefaults)
{
    LogConfigs settings = configs("zero.log");
    settings.queueSize = 0;
    settings.size = 0;
    loggable_.initializeLogger(settings);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
    {
        writers.emplace_back([] {
            for (int i = 0; i < 2000; ++i)
            {
                Loggable::printLogInFile(level::info, "line");
            }
        });
    }
    for (std::thread& writer : writers)
    {
        writer.join();
    }
    Loggable::shutdown();
    EXPECT_EQ(lines(scratch_.file("zero.log")).size(), 8000u);
}

// A background thread logs without pause while the logger is created, replaced and shut down. Its
// number of "busy" lines is unpredictable, so the checks search for marker lines instead of
// comparing whole files.
TEST_F(LoggerTest, SecondInitialisationReplacesTheLoggerAndShutdownDropsLines)
{
    std::atomic<bool> stop{false};
    // Capture starts before the writer and ends after it is joined, so an error spdlog reports on
    // stderr at any stage fails the test.
    testing::internal::CaptureStderr();
    std::thread writer([&] {
        while (!stop.load())
        {
            Loggable::printLogInFile(level::trace, "busy");
        }
    });
    loggable_.initializeLogger(configs("first.log"));
    Loggable::printLogInFile(level::info, "first");
    loggable_.initializeLogger(configs("second.log"));
    Loggable::printLogInFile(level::info, "second");
    // Gives the writer time to log through the second logger, and the later pause does the same
    // for the state after shutdown.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Loggable::shutdown();
    Loggable::printLogInFile(level::info, "after");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.store(true);
    writer.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const std::string first = readFile(scratch_.file("first.log"));
    const std::string second = readFile(scratch_.file("second.log"));
    // Replacing a logger must still write out what the old one had queued.
    EXPECT_NE(first.find("first\n"), std::string::npos);
    EXPECT_EQ(first.find("second"), std::string::npos);
    EXPECT_NE(second.find("second\n"), std::string::npos);
    EXPECT_EQ(second.find("after"), std::string::npos);
    // Shutdown also has to take the logger, here under its default name, out of the spdlog
    // registry.
    EXPECT_EQ(spdlog::get("App"), nullptr);
}

// The new settings differ in path, pattern and level. "shown" must appear in the old file without
// the "changed" prefix, and no second file may be created.
TEST_F(LoggerTest, ReloadChangesOnlyTheLevel)
{
    LogConfigs settings = configs("reload.log");
    settings.level = level::err;
    loggable_.initializeLogger(settings);
    Loggable::printLogInFile(level::info, "hidden");
    LogConfigs changed = configs("elsewhere.log", "changed %v");
    changed.level = level::info;
    loggable_.reloadConfig(changed);
    Loggable::printLogInFile(level::info, "shown");
    Loggable::shutdown();
    EXPECT_EQ(readFile(scratch_.file("reload.log")), "shown\n");
    EXPECT_FALSE(fs::exists(scratch_.file("elsewhere.log")));
}

TEST_F(LoggerTest, PeriodicFlushWritesWithoutShutdown)
{
    LogConfigs settings = configs("flush.log");
    settings.flushInterval = 1;
    // With the flush level off, the line itself triggers no flush, so the periodic one has to
    // deliver it.
    settings.flushLevel = level::off;
    loggable_.initializeLogger(settings);
    Loggable::printLogInFile(level::info, "periodic");
    std::string content;
    // Polls for up to 50 x 100 ms = 5 s and stops as soon as there is content.
    for (int i = 0; i < 50 && content.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        content = readFile(scratch_.file("flush.log"));
    }
    EXPECT_EQ(content, "periodic\n");
}

TEST_F(LoggerTest, SettingsFromAnIniSection)
{
    const std::string ini = scratch_.file("client.ini");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ConfigFile reads it.
    std::ofstream(ini) << "[Client_Log]\nPath = /var/log/xant/c.log\nSize = 65541\nPurgeCount = 3\nName = Client\n"
                          "QueueSize = 65536\nFlushInterval = 70000\nLevel = warning\nFlushLevel = debug\n"
                          "Pattern = %v!\n[Agent_Log]\nLevel = trace\n";
    const quilox::ConfigFile file(Utilities::from_utf8(ini));

    const LogConfigs client(file, "Client_Log");
    EXPECT_EQ(client.path, L"/var/log/xant/c.log");
    // Numbers are reduced to 16 bits: 65541 - 65536 = 5. In the same way a queue size of 65536
    // becomes 0, which the logger treats as the default, and a flush interval of 70000 becomes
    // 4464.
    EXPECT_EQ(client.size, 5);
    EXPECT_EQ(client.purgeCount, 3);
    EXPECT_EQ(client.name, "Client");
    EXPECT_EQ(client.queueSize, 0);
    EXPECT_EQ(client.flushInterval, 70000u - 65536u);
    // "warning" is not a known level name and so turns into err.
    EXPECT_EQ(client.level, level::err);
    EXPECT_EQ(client.flushLevel, level::debug);
    EXPECT_EQ(client.pattern, "%v!");

    // This section sets just the level, so the other values must equal those of a default
    // LogConfigs.
    const LogConfigs agent(file, "Agent_Log");
    const LogConfigs defaults;
    EXPECT_EQ(Utilities::to_utf8(defaults.path), kSelfLog);
    EXPECT_EQ(agent.path, defaults.path);
    EXPECT_EQ(agent.size, 50);
    EXPECT_EQ(agent.purgeCount, 30);
    EXPECT_EQ(agent.name, "App");
    EXPECT_EQ(agent.queueSize, 1024);
    EXPECT_EQ(agent.flushInterval, 10u);
    EXPECT_EQ(agent.level, level::trace);
    EXPECT_EQ(agent.flushLevel, level::err);
    EXPECT_EQ(agent.pattern, "[%Y.%m.%d-%T.%e|%L]: %v");
}

TEST_F(LoggerTest, UnopenablePathFallsBackToTheDefault)
{
    LogConfigs settings = configs("x");
    // Directories cannot be created under /proc, so opening this path fails even for root.
    settings.path = L"/proc/quilox/none.log";
    loggable_.initializeLogger(settings);
    Loggable::printLogInFile(level::info, "fallback");
    Loggable::shutdown();
    EXPECT_EQ(readFile(kSelfLog), "fallback\n");
}

// Both the requested path and the default have to fail. The read-only mount over /var/log blocks
// the default, and the read-only working directory blocks a file opened by relative name.
TEST_F(LoggerTest, NoLogFileWhenNeitherPathOpens)
{
    const std::string readOnly = scratch_.file("ro");
    fs::create_directories(readOnly);
    ASSERT_EQ(::mount("quilox-ro", readOnly.c_str(), "tmpfs", MS_RDONLY, nullptr), 0);
    ASSERT_EQ(::mount("quilox-ro", "/var/log", "tmpfs", MS_RDONLY, nullptr), 0);
    const fs::path previous = fs::current_path();
    fs::current_path(readOnly);

    LogConfigs settings = configs("x");
    settings.path = L"/proc/quilox/none.log";
    testing::internal::CaptureStdout();
    loggable_.initializeLogger(settings);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Logging without a usable file must simply return.
    Loggable::printLogInFile(level::err, "nowhere");

    // The working directory must leave the mount first, or unmounting it would fail as busy.
    fs::current_path(previous);
    ::umount("/var/log");
    ::umount(readOnly.c_str());
    ASSERT_FALSE(printed.empty());
    // The first newline is also the last character, so exactly one line was printed.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
}

// An accepted path lies below /var/log/xant/ and has no empty, "." or ".." component, no symbolic
// link and no directory open to all writers. Its file and parent directories may be missing, but
// it must not name a directory. "/var/log/xantx" shows that a matching prefix is not enough: the
// name has to end at the slash.
TEST_F(LoggerTest, ServicesAcceptOnlyRealFilesUnderTheLogsDirectory)
{
    std::ofstream("/var/log/xant/present.log") << "";
    fs::create_directories("/var/log/xant/sub");
    fs::create_directories("/var/log/xant/open");
    ::chmod("/var/log/xant/open", 0777);
    fs::create_symlink(scratch_.path(), "/var/log/xant/linkdir");
    // The link's target does not exist yet, so the link itself has to be detected, not the file
    // behind it.
    fs::create_symlink(scratch_.file("target.log"), "/var/log/xant/link.log");
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/var/log/xant/agent.log", true},
        {"/var/log/xant/present.log", true},
        {"/var/log/xant/sub/agent.log", true},
        {"/var/log/xant/new/deeper/agent.log", true},
        {"/var/log/xant/link.log", false},
        {"/var/log/xant/linkdir/agent.log", false},
        {"/var/log/xant/open/agent.log", false},
        {"/var/log/xant/sub", false},
        {"/var/log/xant/", false},
        {"/var/log/xant/../agent.log", false},
        {"/var/log/xant/./agent.log", false},
        {"/var/log/xant//agent.log", false},
        {"/var/log/xantx/agent.log", false},
        {"/tmp/agent.log", false},
        {"agent.log", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(quilox::isAcceptedServiceLogPath(c.path, error), c.accepted) << c.path;
    }

    LogConfigs settings = configs("x");
    settings.path = L"/var/log/xant/link.log";
    // A refused path does not stop logging: the line goes to the default file instead.
    loggable_.initializeLogger(settings, LogPathPolicy::LogsDirectoryOnly);
    Loggable::printLogInFile(level::info, "kept in the logs directory");
    Loggable::shutdown();
    EXPECT_FALSE(fs::exists(scratch_.file("target.log"))) << "the link was followed";
    EXPECT_EQ(readFile(kSelfLog), "kept in the logs directory\n");
}

// The requested path lies outside the logs directory, and mode 0777 makes the default unacceptable
// too. The working directory is writable, so a fallback to a relative name would leave a file
// there for the last check to find.
TEST_F(LoggerTest, ServicesGetNoRelativeFallback)
{
    ::chmod("/var/log/xant", 0777);
    const fs::path previous = fs::current_path();
    fs::current_path(scratch_.path());
    LogConfigs settings = configs("x");
    settings.path = Utilities::from_utf8(scratch_.file("agent.log"));
    testing::internal::CaptureStdout();
    loggable_.initializeLogger(settings, LogPathPolicy::LogsDirectoryOnly);
    const std::string printed = testing::internal::GetCapturedStdout();
    Loggable::printLogInFile(level::err, "nowhere");
    Loggable::shutdown();
    fs::current_path(previous);
    ::chmod("/var/log/xant", 0755);

    EXPECT_NE(printed.find("refused"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(scratch_.file("agent.log")));
    EXPECT_FALSE(fs::exists(kSelfLog));
    EXPECT_FALSE(fs::exists(scratch_.file("quilox_config_logger_test.log")));
}

// The default path differs between programs, so a separate executable prints its own. Its exit
// status must be 0 as well.
TEST_F(LoggerTest, DefaultFileNameDropsTheQPrefix)
{
    FILE* probe = ::popen(QUILOX_CONFIG_PROBE, "r");
    ASSERT_NE(probe, nullptr);
    char output[512] = {};
    // Reads up to 511 bytes or the end of the output, and the count sets the length of the
    // compared string.
    const size_t count = std::fread(output, 1, sizeof(output) - 1, probe);
    ASSERT_EQ(::pclose(probe), 0);
    EXPECT_EQ(std::string(output, count), "/var/log/xant/config_probe.log\n");
}
} // namespace
