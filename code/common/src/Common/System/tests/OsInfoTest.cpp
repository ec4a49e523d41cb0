/*
 * Checks the texts for operating system codes, the reader of KEY=value files, and detection of the
 * running Linux system. The code tables are compared directly and need no sandbox. The detection
 * tests swap system files: /etc/os-release is rewritten for each fixture, while
 * /usr/lib/os-release and /usr/bin/lsb_release are covered by mounts inside runIsolated that end
 * with its child. Fixtures are written with writeFresh before the child is forked, so the child
 * only has to mount them and return its answer as text.
 */
#include "System/DotEnv.h"
#include "System/QGetOSInfo.h"

#include "Isolated.h"
#include "SandboxGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace
{

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Writes a regular file, replacing whatever name (a symbolic link included) was there.
// /etc/os-release is a link into /usr/lib, which the sandbox does not cover: never
// write through it.
void writeFresh(const std::string& path, const std::string& content, mode_t mode = 0644)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. A missing file is
    // fine, since the name only has to be free.
    ASSERT_TRUE(unlink(path.c_str()) == 0 || errno == ENOENT) << path;
    // O_EXCL makes the open fail if anything, even a dangling link, still has this name.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // The umask may have removed bits from the mode given to open. fchmod sets it exactly, which
    // the 0755 scripts rely on.
    ASSERT_EQ(fchmod(fd, mode), 0);
    close(fd);
}

TEST(OsNameTable, CodesEditionsAndArchitectures)
{
    // Many codes sit at the edges of their ranges: 31 still names a Windows release and 32 does
    // not, 100 to 121 are Linux, and 122 is unknown again.
    const std::pair<uint16_t, const char*> names[] = {
        {0, "Windows"},       {1, "Windows"},         {2, "Windows 98"},   {5, "Windows 98"},
        {6, "Windows Me"},    {9, "Windows NT 4.0 Server"}, {12, "Windows XP Professional x64"},
        {19, "Windows 7"},    {31, "Windows 12"},     {32, "Unknown OS"},  {99, "Unknown OS"},
        {100, "Linux Debian 6(Squeeze)"}, {106, "Linux Debian 12(Bookworm)"},
        {108, "Linux Ubuntu 12(Precise Pangolin)"}, {115, "Linux Ubuntu 26"},
        {116, "Linux Suse"},  {120, "Linux Redhat"},  {121, "Unknown Linux"}, {299, "Linux"},
        {300, "Android"},     {400, "iOS"},           {122, "Unknown OS"}, {65535, "Unknown OS"},
    };
    for (const auto& c : names)
        EXPECT_EQ(QGetOSInfo::getOsNameString(c.first, ""), c.second) << c.first;
    // The extra text appears in brackets for the general entries 121, 299, 300 and 400, and not at
    // all when it is empty. An entry that already names a release, such as 19, ignores it.
    EXPECT_EQ(QGetOSInfo::getOsNameString(121, "5.10"), "Unknown Linux (5.10)");
    EXPECT_EQ(QGetOSInfo::getOsNameString(299, "Arch"), "Linux (Arch)");
    EXPECT_EQ(QGetOSInfo::getOsNameString(300, "14"), "Android (14)");
    EXPECT_EQ(QGetOSInfo::getOsNameString(400, "17.2"), "iOS (17.2)");
    EXPECT_EQ(QGetOSInfo::getOsNameString(19, "ignored"), "Windows 7");

    // Different codes may share a text, as 6 and 9 do. A code without an edition gives a single
    // space, which explains the double or trailing spaces in the record forms below.
    const std::pair<uint16_t, const char*> editions[] = {
        {0, " "},  {1, " Workstation"}, {6, " Home Basic"}, {9, " Home Basic"}, {10, " Business"},
        {12, " "}, {17, " "},           {18, " Enterprise Server Core"},       {20, " Business"},
        {23, " Home Server"},           {24, " "},          {1000, " "},
    };
    for (const auto& c : editions)
        EXPECT_EQ(QGetOSInfo::getOsEditionString(c.first), c.second) << c.first;
    EXPECT_EQ(QGetOSInfo::getOsArchitectureString(true), " x64");
    EXPECT_EQ(QGetOSInfo::getOsArchitectureString(false), " x86");
}

TEST(OsNameTable, RecordForms)
{
    // The parts are name, edition, service pack, build and architecture. A service pack of 0
    // leaves out its brackets, while 22 in the next record prints "(22)".
    EXPECT_EQ(QGetOSInfo::getOSName(19, 8, 7601, true, "", 0), "Windows 7 Enterprise BN-7601 x64");
    EXPECT_EQ(QGetOSInfo::getOSName(25, 1, 19045, false, "", 22), "Windows 10 Workstation(22) BN-19045 x86");
    // Android and iOS records carry no architecture, and build 0 drops the "BN-" part. What
    // remains after the name is the space of edition 0.
    EXPECT_EQ(QGetOSInfo::getOSName(300, 0, 0, true, "14", 0), "Android (14) ");
    EXPECT_EQ(QGetOSInfo::getOSName(400, 0, 5, true, "", 0), "iOS  BN-5");
    // With a text as third argument the build is printed as it stands, without "BN-".
    EXPECT_EQ(QGetOSInfo::getOSName(106, 2, "bookworm", true, ""), "Linux Debian 12(Bookworm) Server bookworm x64");
    EXPECT_EQ(QGetOSInfo::getOSName(121, 0, "", false, "6.1"), "Unknown Linux (6.1)  x86");
    EXPECT_EQ(QGetOSInfo::getOSName(300, 4, "Pixel", true, "13"), "Android (13) Home Pixel");
}

TEST(DotEnvReader, AssignmentsQuotesAndReferences)
{
    REQUIRE_SANDBOX();
    setenv("QLX_FROM_PARENT", "parent", 1);
    writeFresh("/tmp/env.txt",
               "PLAIN=value\n"
               "  SPACED  =   padded value  \n"
               "DQ=\"quoted text\"\n"
               "SQ='single'\n"
               "MIXED=\"half'\n"
               "ONE=\"\n"
               "REF=${PLAIN}-$SQ tail\n"
               "BRACE=${PLAIN }x\n"
               "UNDEF=$QLX_FROM_PARENT\n"
               "OPEN=${PLAIN\n"
               "no assignment here\n"
               "PLAIN=second\n"
               "=nameless\n");
    dotenv::Variables vars;
    CaptureStdout();
    dotenv::do_init(0, "/tmp/env.txt", vars);
    const std::string messages = GetCapturedStdout();

    const dotenv::Variables expected = {
        {"PLAIN", "second"},  {"SPACED", "padded value"}, {"DQ", "quoted text"},
        {"SQ", "single"},     {"MIXED", "\"half'"},       {"ONE", "\""},
        {"REF", "value-single tail"}, {"BRACE", "valuex"},
    };
    EXPECT_EQ(vars, expected);
    EXPECT_EQ(messages,
              "dotenv: Variable $QLX_FROM_PARENT is not defined on line 9\n"
              "dotenv: Ignoring ill-formed assignment on line 9: 'UNDEF=$QLX_FROM_PARENT'\n"
              "dotenv: Ignoring ill-formed assignment on line 10: 'OPEN=${PLAIN'\n"
              "dotenv: Ignoring ill-formed assignment on line 11: 'no assignment here'\n"
              "dotenv: Ignoring ill-formed assignment on line 13: '=nameless'\n");
    // The process environment is neither read nor written.
    EXPECT_EQ(std::getenv("PLAIN"), nullptr);
    EXPECT_STREQ(std::getenv("QLX_FROM_PARENT"), "parent");

    dotenv::Variables kept = {{"PLAIN", "mine"}};
    CaptureStdout();
    // With Preserve an existing entry wins over the file, while names not yet in the map are still
    // added.
    dotenv::do_init(dotenv::Preserve, "/tmp/env.txt", kept);
    GetCapturedStdout();
    EXPECT_EQ(kept.at("PLAIN"), "mine");
    EXPECT_EQ(kept.at("DQ"), "quoted text");

    dotenv::Variables none;
    CaptureStdout();
    // A file that cannot be found is not an error: nothing is printed and the map stays empty.
    dotenv::do_init(0, "/tmp/no-such-file", none);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(none.empty());
    // This getenv searches the map it is given and returns the last argument when the name is
    // absent.
    EXPECT_EQ(dotenv::getenv(expected, "DQ", "x"), "quoted text");
    EXPECT_EQ(dotenv::getenv(expected, "NOPE", "x"), "x");
    EXPECT_EQ(dotenv::trim_copy(" \t a b \r\n"), "a b");
    std::string r = "  x  \v";
    // Works in place and only on the right end; the vertical tab counts as white space.
    dotenv::rtrim(r);
    EXPECT_EQ(r, "  x");
}

TEST(OsVersion, FromOsReleaseFixtures)
{
    REQUIRE_SANDBOX();
    struct Case
    {
        const char* content;
        uint16_t code;
    };
    // Debian 6 to 13 map to 100 to 107, so 12 gives 100 + 6 = 106. Ubuntu counts even years from
    // 12 at 108, so 22.04 gives 108 + 10 / 2 = 113. Releases between or beyond these, versions
    // that are missing, not numeric or too large, and unlisted names all give 121. The name is
    // case-sensitive, so "Ubuntu" is not recognised.
    const Case cases[] = {
        {"ID=ubuntu\nVERSION_ID=\"22.04\"\n", 113},
        {"ID=ubuntu\nVERSION_ID=\"23.10\"\n", 121},
        {"ID=ubuntu\nVERSION_ID=\"24.04\"\n", 114},
        {"ID=ubuntu\nVERSION_ID=\"12.04\"\n", 108},
        {"ID=ubuntu\nVERSION_ID=\"26.04\"\n", 115},
        {"ID=ubuntu\nVERSION_ID=\"28.04\"\n", 121},
        {"ID=ubuntu\nVERSION_ID=\"10.04\"\n", 121},
        {"ID=ubuntu\n", 121},
        {"ID=debian\nVERSION_ID=\"12\"\n", 106},
        {"ID=debian\nVERSION_ID=6\n", 100},
        {"ID=debian\nVERSION_ID=13\n", 107},
        {"ID=debian\nVERSION_ID=14\n", 121},
        {"ID=debian\nVERSION_ID=5\n", 121},
        {"ID=debian\nVERSION_ID=trixie\n", 121},
        {"ID=debian\nVERSION_ID=99999999999\n", 121},
        {"ID=rhel\nVERSION_ID=\"9.3\"\n", 120},
        {"ID=\"centos\"\n", 118},
        {"ID=fedora\nVERSION_ID=39\n", 119},
        {"ID=sles\n", 116},
        {"ID=opensuse\n", 116},
        {"ID=opensuse-leap\n", 116},
        {"ID=ol\n", 117},
        {"ID=Ubuntu\nVERSION_ID=\"22.04\"\n", 121},
        {"ID=arch\n", 121},
        {"", 121},
        {"# comment\n\nNAME=\"Debian GNU/Linux\"\nID=debian\nVERSION_ID=\"11\"\n", 105},
    };
    // Names of the file must not leak in from the parent's environment.
    setenv("ID", "ubuntu", 1);
    setenv("VERSION_ID", "22.04", 1);
    for (const Case& c : cases)
    {
        writeFresh("/etc/os-release", c.content);
        // Swallows anything printed while the file is read, so malformed fixtures do not clutter
        // the test log.
        CaptureStdout();
        EXPECT_EQ(QGetOSInfo::getOSVersion(), c.code) << c.content;
        GetCapturedStdout();
    }
    // The file's values must not have been written to the environment either.
    EXPECT_STREQ(std::getenv("ID"), "ubuntu");
    unsetenv("ID");
    unsetenv("VERSION_ID");
}

TEST(OsVersion, FallsBackToUsrLibAndThenUnknown)
{
    REQUIRE_SANDBOX();
    writeFresh("/tmp/fixture-os-release", "ID=debian\nVERSION_ID=\"8\"\n");
    const std::string fromUsrLib = runIsolated([] {
        // Only mounts are private to the child, so this removal outlasts it. That is why a missing
        // file is accepted here and in the second run. The returns spell out std::string because a
        // lambda's returns must agree in type.
        if (unlink("/etc/os-release") != 0 && errno != ENOENT)
            return std::string("unlink failed");
        // A bind mount needs an existing target, so /usr/lib/os-release must be present in the
        // sandbox.
        if (mount("/tmp/fixture-os-release", "/usr/lib/os-release", nullptr, MS_BIND, nullptr) != 0)
            return std::string("bind failed");
        return std::to_string(QGetOSInfo::getOSVersion());
    });
    // Debian 8 is 100 + (8 - 6) = 102.
    EXPECT_EQ(fromUsrLib, "102");

    const std::string fromNothing = runIsolated([] {
        if (unlink("/etc/os-release") != 0 && errno != ENOENT)
            return std::string("unlink failed");
        // An empty tmpfs hides the whole directory. The child goes on running because its
        // libraries are already mapped.
        if (mount("none", "/usr/lib", "tmpfs", 0, nullptr) != 0)
            return std::string("mount failed");
        return std::to_string(QGetOSInfo::getOSVersion());
    });
    EXPECT_EQ(fromNothing, "121");
}

TEST(OsName, LiveDescription)
{
    REQUIRE_SANDBOX();
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    const std::string arch = std::string(system.machine).rfind("x86_64", 0) == 0 ? " x64" : " x86";

    struct Case
    {
        const char* script;
        mode_t mode;
        std::string expected;
    };
    // The description is the text after the tab, up to the first line end or the end of output.
    // Standard error is read as well and a failing exit code does not matter. Output that is too
    // short or empty leaves only the architecture in the brackets. The last script cannot be
    // executed, and the name then falls back to the kernel's version text.
    const Case cases[] = {
        {"#!/bin/sh\nprintf 'Description:\\tFoo Linux 1.0 (x)\\n'\n", 0755, "Linux (Foo Linux 1.0 (x)" + arch + ")"},
        {"#!/bin/sh\nprintf 'Description:\\tNo line end'\n", 0755, "Linux (No line end" + arch + ")"},
        {"#!/bin/sh\nprintf 'Description:\\tFirst\\nSecond\\n'\n", 0755, "Linux (First" + arch + ")"},
        {"#!/bin/sh\nprintf 'Description:\\tOn stderr\\n' >&2; exit 1\n", 0755, "Linux (On stderr" + arch + ")"},
        {"#!/bin/sh\nprintf 'Short\\n'\n", 0755, "Linux (" + arch + ")"},
        {"#!/bin/sh\nexit 0\n", 0755, "Linux (" + arch + ")"},
        {"#!/bin/sh\nexit 0\n", 0644, "Unknown Linux (" + std::string(system.version) + arch + ")"},
    };
    for (const Case& c : cases)
    {
        // The mode matters because the bind mount shows the fixture's own permission bits at the
        // target. With 0644 not even root can execute it.
        writeFresh("/tmp/fake-lsb_release", c.script, c.mode);
        const std::string name = runIsolated([] {
            if (mount("/tmp/fake-lsb_release", "/usr/bin/lsb_release", nullptr, MS_BIND, nullptr) != 0)
                return std::string("bind failed");
            return QGetOSInfo::getOSName();
        });
        EXPECT_EQ(name, c.expected) << c.script;
    }
}

} // namespace
