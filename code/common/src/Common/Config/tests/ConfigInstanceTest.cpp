#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Config/ConfigFile.h"
#include "ScratchDirectory.h"

namespace
{
// The instance reads the fixed "/etc/xant/client.ini": runs only in the private mount namespace.
TEST(ConfigInstanceTest, SharedInstanceOnTheClientFile)
{
    if (!inSandbox())
    {
        GTEST_SKIP() << "writes /etc/xant: runs only in the sandbox";
    }
    std::ofstream("/etc/xant/client.ini") << "[Client_Log]\nLevel = info\n";
    ::chmod("/etc/xant/client.ini", 0644);

    quilox::ConfigFile& config = quilox::configInstance();
    EXPECT_EQ(&config, &quilox::configInstance());
    EXPECT_TRUE(config.isOptionReadSuccessfully());
    EXPECT_EQ(config.getStringValue("Client_Log", "Level", "err"), "info");

    config.setLongValue("Client", "Zone", 3);
    std::ifstream in("/etc/xant/client.ini", std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), "\xEF\xBB\xBF[Client_Log]\nLevel = info\n\n\n[Client]\nZone = 3\n");
    struct stat status;
    ASSERT_EQ(::stat("/etc/xant/client.ini", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}
} // namespace
