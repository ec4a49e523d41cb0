/*
 * Checks how a firewall template becomes an up script and a down script, which files are accepted
 * as input, and how scripts are written and run. The first two tests work on strings and on a
 * hand-filled stat structure, so they need neither files nor privileges. The others use a scratch
 * folder, and those that depend on root ownership skip themselves for any other effective user.
 * Refusals are checked through the return value and, in many cases, the reason text.
 */
#include "service/capture/FirewallScripts.h"

#include "service/settings/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// One template and the exact text expected from it: the rules in each script without the shared
// first lines, and the console warnings.
struct TemplateCase {
    const char* name;
    const char* templateText;
    const char* up;
    const char* down;
    const char* console;
};

// Spacing is part of the expectation, since whole strings are compared. An added or inserted rule
// is undone by the same rule with -D, and the insert position is left out: "-I INPUT 3 -i eth0"
// becomes "-D  INPUT -i eth0". Comments and other commands leave no trace in either script.
TEST(FirewallScripts, TemplateLinesBecomeUpAndDownRules) {
    const TemplateCase cases[] = {
        {"append", "iptables -A OUTPUT -o eth0 -j NFQUEUE --queue-num 0\n",
         "iptables  -A OUTPUT -o eth0 -j NFQUEUE --queue-num 0\n",
         "iptables   -D  OUTPUT -o eth0 -j NFQUEUE --queue-num 0\n", ""},
        {"table before the chain", "/usr/sbin/iptables -t mangle -A INPUT -j NFQUEUE\n",
         "iptables  -t mangle -A INPUT -j NFQUEUE\n", "iptables  -t mangle  -D  INPUT -j NFQUEUE\n", ""},
        {"insert without position", "iptables -I INPUT -i eth0 -j NFQUEUE\n", "iptables  -I INPUT -i eth0 -j NFQUEUE\n",
         "iptables   -D  INPUT -i eth0 -j NFQUEUE\n", ""},
        {"insert at a position", "iptables -I INPUT 3 -i eth0 -j NFQUEUE\n",
         "iptables  -I INPUT 3 -i eth0 -j NFQUEUE\n", "iptables   -D  INPUT -i eth0 -j NFQUEUE\n", ""},
        {"comment lines", "# iptables -A OUTPUT -j DROP\n#iptables -A INPUT -j DROP\n", "", "", ""},
        {"other commands", "echo iptables -A OUTPUT\nip route add default\n\n", "", "", ""},
        {"policy line warns with its number", "# policies\n\niptables -P FORWARD DROP\n", "", "",
         "WARNING: Wrong iptables rule detected. [line:3]\n"},
    };
    for (const TemplateCase& item : cases) {
        std::istringstream text(item.templateText);
        std::ostringstream console;
        const FirewallScripts scripts = makeFirewallScripts(text, console);
        // Even a template without usable rules gives a script with the interpreter line, a blank
        // line and a closing newline.
        EXPECT_EQ(scripts.up, std::string("#!/bin/sh\n\n") + item.up + "\n") << item.name;
        EXPECT_EQ(scripts.down, std::string("#!/bin/sh\n\n") + item.down + "\n") << item.name;
        EXPECT_EQ(console.str(), item.console) << item.name;
    }
}

// Any write bit for group or others is enough for a refusal, so 0664 and 0646 both fail while 0755
// passes. Directories, links and pipes fail whatever their mode.
TEST(FirewallScripts, OnlyRootOwnedRegularFilesWritableByRootAlone) {
    struct Case {
        mode_t mode;
        uid_t owner;
        bool trusted;
    } const cases[] = {
        {S_IFREG | 0644, 0, true},     {S_IFREG | 0600, 0, true},     {S_IFREG | 0755, 0, true},
        {S_IFREG | 0664, 0, false},    {S_IFREG | 0646, 0, false},    {S_IFREG | 0666, 0, false},
        {S_IFREG | 0644, 1000, false}, {S_IFDIR | 0755, 0, false},    {S_IFLNK | 0777, 0, false},
        {S_IFIFO | 0644, 0, false},
    };
    for (const Case& item : cases) {
        struct stat info {};
        info.st_mode = item.mode;
        info.st_uid = item.owner;
        std::string why;
        EXPECT_EQ(isTrustedScriptFile(info, 0, why), item.trusted) << std::oct << item.mode << " uid " << item.owner;
        // The reason must stay empty on acceptance and be filled on refusal; it is declared inside
        // the loop so no earlier text remains.
        EXPECT_EQ(why.empty(), item.trusted);
    }
}

using ScriptFolder = ScratchFolder;

// The script path starts out as a link to another file. Writing through it would overwrite that
// file, so the test looks at both ends afterwards: the path and the link's target.
TEST_F(ScriptFolder, ScriptsAreWrittenMode0700AndReplaceALinkInsteadOfFollowingIt) {
    const std::string victim = folder_ + "/victim";
    std::ofstream(victim) << "keep";
    const std::string script = folder_ + "/quiloxup.sh";
    ASSERT_EQ(symlink(victim.c_str(), script.c_str()), 0);
    std::string why;
    ASSERT_TRUE(writeFirewallScript(script, "#!/bin/sh\n", why)) << why;
    struct stat info {};
    // lstat looks at the path itself; stat would follow a remaining link and report its target as
    // a regular file.
    ASSERT_EQ(lstat(script.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask also covers the set-id and sticky bits, so the mode must be 0700 exactly.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    std::ifstream kept(victim);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

TEST_F(ScriptFolder, ATemplateThatIsALinkOrWritableByOthersIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root-owned files";
    }
    const std::string file = folder_ + "/netfilter.template";
    std::ofstream(file) << "iptables -A OUTPUT -j NFQUEUE\n";
    FirewallScripts scripts;
    std::ostringstream console;
    std::string why;
    // Set explicitly, because the mode of a newly created file depends on the umask.
    chmod(file.c_str(), 0644);
    EXPECT_TRUE(readFirewallTemplate(file, scripts, console, why)) << why;
    EXPECT_NE(scripts.up.find("NFQUEUE"), std::string::npos);
    chmod(file.c_str(), 0666);
    EXPECT_FALSE(readFirewallTemplate(file, scripts, console, why));
    EXPECT_EQ(why, "writable by group or others");
    // Back to an accepted mode, so that the link below is refused for being a link and not for its
    // target's permissions.
    chmod(file.c_str(), 0644);
    const std::string link = folder_ + "/link.template";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_FALSE(readFirewallTemplate(link, scripts, console, why));
    EXPECT_FALSE(readFirewallTemplate(folder_ + "/missing", scripts, console, why));
    // Comes last because the file no longer belongs to root afterwards. Its mode is still 0644,
    // which leaves ownership as the reason expected below.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(readFirewallTemplate(file, scripts, console, why));
    EXPECT_EQ(why, "not owned by root");
}

// A good template comes first and both files must match the returned texts. The failing cases then
// reuse its paths, each with one of them made unusable.
TEST_F(ScriptFolder, GenerateScriptsWritesBothOrReportsWhichStepFailed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root-owned files";
    }
    const std::string templateFile = folder_ + "/netfilter.template";
    const std::string up = folder_ + "/up.sh";
    const std::string down = folder_ + "/down.sh";
    std::ofstream(templateFile) << "iptables -A OUTPUT -o eth9 -j NFQUEUE --queue-num 0\niptables -P INPUT ACCEPT\n";
    chmod(templateFile.c_str(), 0644);
    FirewallScripts scripts;
    std::ostringstream console;
    std::string why;
    ASSERT_EQ(generate_scripts(templateFile, up, down, scripts, console, why), 0) << why;
    // The rejected policy line only causes a warning; generation still returns 0 and the other
    // rule is written.
    EXPECT_EQ(console.str(), "WARNING: Wrong iptables rule detected. [line:2]\n");
    for (const auto& [path, text] : {std::pair{up, scripts.up}, std::pair{down, scripts.down}}) {
        std::ifstream file(path);
        std::ostringstream written;
        written << file.rdbuf();
        EXPECT_EQ(written.str(), text) << path;
    }
    EXPECT_NE(scripts.down.find(" -D  OUTPUT -o eth9"), std::string::npos);

    struct Case {
        const char* what;
        std::string templatePath;
        std::string upPath;
        const char* console;
    } const cases[] = {
        {"no template", folder_ + "/missing", up, "ERROR: can't open "},
        {"no folder for the scripts", templateFile, folder_ + "/none/up.sh", "ERROR: can't open tmp scripts to write!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The successful run above left a down script. Without removing it, the check at the end
        // of the loop would find that old file.
        unlink(down.c_str());
        std::ostringstream messages;
        std::string reason;
        EXPECT_EQ(generate_scripts(c.templatePath, c.upPath, down, scripts, messages, reason), -1);
        EXPECT_NE(messages.str().find(c.console), std::string::npos) << messages.str();
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(access(down.c_str(), F_OK), 0) << "no down script without an up script";
    }
}

// Covers a script that succeeds, one that fails with a message on its error stream, and one
// refused because of its mode. That last one would exit with 0, so a false result shows it was
// refused rather than run.
TEST_F(ScriptFolder, RunScriptTellsTheScriptsOutputWhenItFails) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root-owned files";
    }
    const std::string script = folder_ + "/script.sh";
    struct Case {
        const char* body;
        mode_t mode;
        bool ran;
        const char* why;
    } const cases[] = {
        {"#!/bin/sh\nexit 0\n", 0700, true, ""},
        {"#!/bin/sh\necho Chain NOSUCHTARGET does not exist >&2\nexit 1\n", 0700, false, "NOSUCHTARGET"},
        {"#!/bin/sh\nexit 0\n", 0722, false, "writable by group or others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::ofstream(script) << c.body;
        chmod(script.c_str(), c.mode);
        std::string why;
        EXPECT_EQ(run_script(script, why), c.ran);
        // An empty expected text is found in any string, so the successful case puts no condition
        // on the reason.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(run_script(folder_ + "/missing.sh", why));
}

}  // namespace
