/*
 * Checks how ConfigFile saves when the process is an ordinary user and not root. Root prepares the
 * file and its folder with chosen owners and modes, asUser runs the setters under kUser and kGroup
 * and brings the outcome back as text, and root then inspects content, ownership and folder
 * entries. The three tests differ in who may write the file and who may write the folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Config/ConfigFile.h"
#include "RunAsUser.h"
#include "ScratchDirectory.h"
#include "Utilities/Exceptions.h"
#include "Utilities/TextConversions.h"

using quilox::ConfigFile;
namespace fs = boost::filesystem;

namespace
{
const uid_t kUser = 4321;
const gid_t kGroup = 4322;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The explicit chmod sets the exact mode whatever the umask was. A failed assertion leaves only
// this helper, and the calling test goes on.
void writeFile(const std::string& path, const std::string& content, mode_t mode, uid_t owner, gid_t group)
{
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

std::set<std::string> names(const std::string& folder)
{
    std::set<std::string> found;
    for (fs::directory_iterator it(folder); it != fs::directory_iterator(); ++it)
    {
        found.insert(it->path().filename().string());
    }
    return found;
}

// Runs the action as an ordinary user: "ok", "2058" for a write failure, or another error's text.
std::string asUser(const std::function<void()>& action)
{
    // The outcome comes back as text, which the tests compare in the calling process. Exceptions
    // other than a write failure leave the lambda and are left to runAsUser.
    return runAsUser(kUser, kGroup, [&]() -> std::string {
        try
        {
            action();
        }
        catch (const quilox::WriteConfigFileException& error)
        {
            return std::to_string(error.code());
        }
        return "ok";
    });
}

// An ordinary user changes settings files in folders that root owns or that the user owns.
class ConfigFileAsUserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inSandbox() || ::geteuid() != 0)
        {
            GTEST_SKIP() << "changes /etc/xant and other users' files: runs only in the sandbox";
        }
        fs::create_directories(kFolder);
        ASSERT_EQ(::chown(kFolder, 0, 0), 0);
        // Other users may enter and list the folder but not create entries in it, so a save by
        // kUser cannot go through a new file beside the old one.
        ASSERT_EQ(::chmod(kFolder, 0755), 0);
    }
    void TearDown() override
    {
        boost::system::error_code ignored;
        fs::remove(kFile, ignored);
    }

    static constexpr const char* kFolder = "/etc/xant";
    static constexpr const char* kFile = "/etc/xant/client.ini";
};

TEST_F(ConfigFileAsUserTest, WritableFileInAFolderOnlyRootMayWriteIsChangedInPlace)
{
    // The old value is much longer than the new one, so a save that did not cut the file would
    // leave old text behind the new content.
    const std::string longValue(300, 'v');
    writeFile(kFile, "[Client]\nNote = " + longValue + "\nPort = 892\n[Other]\nkept = yes\n", 0640, kUser, kGroup);
    struct stat before;
    ASSERT_EQ(::stat(kFile, &before), 0);

    EXPECT_EQ(asUser([] {
                  ConfigFile config(Utilities::from_utf8(kFile));
                  config.setStringValue("Client", "Note", L"short");
                  config.setLongValue("Client", "Port", 893);
              }),
              "ok");

    EXPECT_EQ(readFile(kFile), "\xEF\xBB\xBF[Client]\nNote = short\nPort = 893\n\n\n[Other]\nkept = yes\n")
        << "the new content, cut to its length";
    struct stat after;
    ASSERT_EQ(::stat(kFile, &after), 0);
    // A replacement by rename would give the path another inode number, so equal numbers show that
    // the existing file was rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, kUser);
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(names(kFolder), (std::set<std::string>{"cert", "client.ini"})) << "nothing else made in the folder";
}

// Mode 0644 under root lets the user read the settings but not store them, and the folder is
// closed to the user as well. Both ways of saving fail, which has to surface as 2058 with the old
// bytes intact.
TEST_F(ConfigFileAsUserTest, FileTheUserMayNotWriteStaysAsItWas)
{
    const std::string content = "[Client]\nPort = 892\n";
    writeFile(kFile, content, 0644, 0, 0);
    EXPECT_EQ(asUser([] { ConfigFile(Utilities::from_utf8(kFile)).setLongValue("Client", "Port", 893); }), "2058");
    EXPECT_EQ(readFile(kFile), content);
}

TEST_F(ConfigFileAsUserTest, OwnerThatCannotBeKeptIsReportedNotChanged)
{
    // The user may write the folder and the file, but the file belongs to root.
    // The sandbox's own /tmp: every user can reach it.
    std::string folder = "/tmp/quilox-user-XXXXXX";
    // mkdtemp writes the chosen name over the X characters of the string itself, so folder holds
    // the real path from here on.
    ASSERT_NE(::mkdtemp(&folder[0]), nullptr);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kUser, kGroup), 0);
    const std::string file = folder + "/shared.ini";
    const std::string content = "[Client]\nPort = 892\n";
    writeFile(file, content, 0666, 0, 0);

    // Replacing the file would make kUser its owner, and an ordinary user cannot give a file to
    // root. The save has to fail with 2058 rather than change the owner.
    EXPECT_EQ(asUser([&] { ConfigFile(Utilities::from_utf8(file)).setLongValue("Client", "Port", 893); }), "2058");

    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(readFile(file), content);
    EXPECT_EQ(names(folder), std::set<std::string>{"shared.ini"}) << "no temporary file left behind";
    fs::remove_all(folder);
}
} // namespace
