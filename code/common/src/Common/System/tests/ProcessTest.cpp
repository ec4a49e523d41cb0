/*
 * Runs shell commands and looks up processes with real children of the test. The CommandRunner
 * tests compare captured output or exception text, and let the started shell report its own
 * descriptors and signal state. The ProcessUtils tests start children that rename themselves and
 * search for them by name, then ask about ids that are live, reaped, out of range or owned by
 * another user. Only the ProcessUtils tests require the sandbox.
 */
#include "System/CommandRunner.h"
#include "System/ProcessUtils.h"

#include "SandboxGuard.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Turns the exception into text that can be compared. The marker at the end makes a command that
// wrongly succeeds show up as a plain mismatch.
std::string runError(const std::string& command)
{
    try
    {
        CommandRunner::run(command, false);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "<no exception>";
}

TEST(CommandRunnerRun, OutputAndFailures)
{
    // Standard error is captured together with standard output, and exactly one final line end is
    // removed: "abc\n\n" keeps its first.
    const std::pair<const char*, const char*> outputs[] = {
        {"printf 'abc\\n'", "abc"},
        {"printf 'abc\\n\\n'", "abc\n"},
        {"printf abc", "abc"},
        {"echo oops >&2", "oops"},
        {"echo out; echo err >&2", "out\nerr"}, // both streams of a compound command
        {"true", ""},
    };
    for (const auto& c : outputs)
        EXPECT_EQ(CommandRunner::run(c.first, false), c.second) << c.first;

    // printf pads a zero to 5000 digits and tr turns them into x, so long output has to arrive
    // whole.
    const std::string longLine(5000, 'x');
    EXPECT_EQ(CommandRunner::run("printf '%05000d' 0 | tr 0 x", false), longLine);
    // The explicit length of 3 is needed because the constructor would otherwise stop at the zero
    // byte.
    EXPECT_EQ(CommandRunner::run("printf 'a\\0b'", false), std::string("a\0b", 3));

    EXPECT_EQ(runError("exit 1"), "Command failed 'exit 1': <no output>");
    EXPECT_EQ(runError("echo bad; exit 3"), "Command failed 'echo bad; exit 3': bad");
    // $$ is the shell itself, so the shell dies by a signal instead of exiting. That gives the
    // other message form, and output written before it is kept.
    EXPECT_EQ(runError("echo dying; kill -9 $$"),
              "Command terminated abnormally 'echo dying; kill -9 $$': dying");
    // The wording after the second colon is that of dash as /bin/sh; another shell would phrase it
    // differently.
    EXPECT_EQ(runError("/nonexistent/program"),
              "Command failed '/nonexistent/program': /bin/sh: 1: /nonexistent/program: not found");
}

TEST(CommandRunnerRun, OutputPipeReachesOnlyStdoutAndStderr)
{
    // Of the shell's descriptors, only 1 and 2 lead to our pipe: its read end is
    // not inherited.
    const std::string listing = CommandRunner::run(
        "p=$(readlink /proc/$$/fd/1); for f in /proc/$$/fd/*; do "
        "[ \"$(readlink $f)\" = \"$p\" ] && echo ${f##*/}; done | tr '\\n' ' '",
        false);
    // $$ stays the main shell's id inside substitutions and pipelines, so the loop inspects that
    // shell. tr turns each line end into a space, hence the one at the end.
    EXPECT_EQ(listing, "1 2 ");
}

TEST(CommandRunnerRun, ChildStartsWithNoSignalBlockedOrIgnored)
{
    // Services block their stop signals in every thread and ignore SIGPIPE; what they run must
    // not inherit that.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigset_t old;
    // A forked child inherits both the signal mask and ignored signals, and exec keeps them, so
    // the runner has to reset them itself.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &old), 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &previous), 0);
    const std::string masks = CommandRunner::run("grep -E '^Sig(Blk|Ign)' /proc/self/status", false);
    // State is restored before the assertions, so a failing one cannot leave SIGTERM ignored or
    // blocked for later tests.
    sigaction(SIGTERM, &previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_NE(masks.find("SigBlk:\t0000000000000000"), std::string::npos) << masks;
    // Bit 15 is SIGTERM: not ignored in the child.
    const auto ignored = masks.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos);
    // The label with its tab is 8 characters long, and 16 hexadecimal digits follow it.
    const unsigned long long bits = std::stoull(masks.substr(ignored + 8, 16), nullptr, 16);
    // Signal n is bit n - 1 counted from zero, so SIGTERM, 15, is tested with 0x4000. Other
    // ignored signals do not affect the result.
    EXPECT_EQ(bits & (1ull << (SIGTERM - 1)), 0u) << masks;
}

// A child process with a chosen command name that waits until killed.
class NamedChild
{
public:
    explicit NamedChild(const char* name)
    {
        mPid = fork();
        if (mPid == 0)
        {
            // The kernel keeps at most 15 bytes of the name. A longer one would not match in the
            // loop below.
            prctl(PR_SET_NAME, name, 0, 0, 0);
            for (;;)
                pause();
        }
        // Wait until the new name is visible.
        const std::string comm = "/proc/" + std::to_string(mPid) + "/comm";
        // At most 200 tries with 5 ms between them, about one second. After that the constructor
        // returns anyway, and the lookup in the test will show the problem.
        for (int i = 0; i < 200; ++i)
        {
            char buffer[32] = {0};
            if (FILE* f = std::fopen(comm.c_str(), "r"))
            {
                size_t got = std::fread(buffer, 1, sizeof buffer - 1, f);
                std::fclose(f);
                // comm ends with a line end, which got - 1 leaves out. The check for got > 0 keeps
                // that length from wrapping.
                if (got > 0 && std::string(buffer, got - 1) == name)
                    return;
            }
            usleep(5000);
        }
    }
    ~NamedChild()
    {
        kill(mPid, SIGKILL);
        // Reaping is needed as well as killing, since a zombie keeps its entry in the process
        // table.
        waitpid(mPid, nullptr, 0);
    }
    pid_t pid() const { return mPid; }

private:
    pid_t mPid;
};

TEST(ProcessUtilsLookup, FindsProcessesByName)
{
    REQUIRE_SANDBOX();
    EXPECT_EQ(ProcessUtils::getProcessIDbyName(L"qlx-no-such-proc"), 0u);

    NamedChild one("qlxlookup");
    NamedChild two("qlxlookup");
    const uint32_t found = ProcessUtils::getProcessIDbyName(L"qlxlookup");
    const std::string firstLine = CommandRunner::run("/usr/bin/pgrep -- qlxlookup | head -1", false);
    EXPECT_EQ(std::to_string(found), firstLine);
    // Two processes share the name, so either id is right as long as it is the first one pgrep
    // lists.
    EXPECT_TRUE(found == static_cast<uint32_t>(one.pid()) || found == static_cast<uint32_t>(two.pid()));

    // Leading dash: a pattern, not an option.
    NamedChild dash("-qlxdash");
    EXPECT_EQ(ProcessUtils::getProcessIDbyName(L"-qlxdash"), static_cast<uint32_t>(dash.pid()));

    // Non-ASCII names go to pgrep as UTF-8.
    NamedChild wide("qlx\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(ProcessUtils::getProcessIDbyName(L"qlx\u00e9t\u00e9"), static_cast<uint32_t>(wide.pid()));

    // Shell syntax is never run.
    EXPECT_EQ(ProcessUtils::getProcessIDbyName(L"x; touch /tmp/qlx-pwned"), 0u);
    // access fails when the file does not exist, which shows that the touch was not run.
    EXPECT_NE(access("/tmp/qlx-pwned", F_OK), 0);
    EXPECT_EQ(ProcessUtils::getProcessIDbyName(L"$(touch /tmp/qlx-pwned)"), 0u);
    EXPECT_NE(access("/tmp/qlx-pwned", F_OK), 0);

    // No name matches nothing (pgrep would match every process).
    EXPECT_EQ(ProcessUtils::getProcessIDbyName(L""), 0u);
    // The name has 11 characters, with a zero after the first nine. "qlxlookup" is running at this
    // point, so a search cut off at the zero would find it and not return 0.
    EXPECT_EQ(ProcessUtils::getProcessIDbyName(std::wstring(L"qlxlookup\0x", 11)), 0u);

    // 0x110000 is one past the last Unicode code point, and 0xD800 below is half of a surrogate
    // pair. Neither can be written as UTF-8.
    EXPECT_THROW(ProcessUtils::getProcessIDbyName(std::wstring(1, static_cast<wchar_t>(0x110000))),
                 std::range_error);
    EXPECT_THROW(ProcessUtils::getProcessIDbyName(std::wstring(1, static_cast<wchar_t>(0xD800))),
                 std::range_error);
}

TEST(ProcessUtilsLiveness, Ids)
{
    REQUIRE_SANDBOX();
    EXPECT_TRUE(ProcessUtils::isProcessRunning(static_cast<uint32_t>(getpid())));
    EXPECT_TRUE(ProcessUtils::isProcessRunning(0)); // the caller's process group

    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    // The child must be reaped first, because a zombie still answers a signal 0 check.
    waitpid(gone, nullptr, 0);
    EXPECT_FALSE(ProcessUtils::isProcessRunning(static_cast<uint32_t>(gone)));

    // Ids that would turn negative: never running (kill(-1, 0) would say yes).
    for (uint32_t id : {0xFFFFFFFFu, 0x80000000u, static_cast<uint32_t>(INT_MAX) + 2u})
        EXPECT_FALSE(ProcessUtils::isProcessRunning(id)) << id;

    // A process of another user: checked from an unprivileged child against us.
    const pid_t parent = getpid();
    pid_t checker = fork();
    if (checker == 0)
    {
        // The group is changed first, since after setuid the process no longer has the right to do
        // so. Exit code 2 separates a failure here from a wrong answer.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        // Signalling a process of another user fails with EPERM, which still proves that it
        // exists, so the expected answer is yes.
        _exit(ProcessUtils::isProcessRunning(static_cast<uint32_t>(parent)) ? 0 : 1);
    }
    int status = 0;
    waitpid(checker, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
