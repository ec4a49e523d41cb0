#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Config/FilesPathHandler.h"
#include "ScratchDirectory.h"

namespace
{
struct PathCase
{
    const char* what;
    std::function<std::string()> entry;
    const char* expected;
};

TEST(FilesPathHandlerTest, FixedPaths)
{
    using F = FilesPathHandler;
    const PathCase cases[] = {
        {"app directory", &F::getAppDirectory, ""},
        {"configs", &F::getConfigsDirectory, "/etc/xant/"},
        {"ca", &F::getCaCertificateFilePath, "/etc/xant/ca.crt"},
        {"client send key", &F::getClientSendKeyFilePath, "/etc/xant/client_send.key"},
        {"client send crt", &F::getClientSendCertificateFilePath, "/etc/xant/client_send.crt"},
        {"client receive key", &F::getClientReceiveKeyFilePath, "/etc/xant/client_receive.key"},
        {"client receive crt", &F::getClientReceiveCertificateFilePath, "/etc/xant/client_receive.crt"},
        {"prax send key", &F::getPraxSendKeyFilePath, "/etc/xant/prax_send.key"},
        {"prax send crt", &F::getPraxSendCertificateFilePath, "/etc/xant/prax_send.crt"},
        {"agent receive key", &F::getClientAgentReceiveKeyFilePath, "/etc/xant/cert/client_agent_receive.key"},
        {"agent receive crt", &F::getClientAgentReceiveCertificateFilePath,
         "/etc/xant/cert/client_agent_receive.crt"},
        {"prax receive key", &F::getPraxReceiveKeyFilePath, "/etc/xant/cert/prax_receive.key"},
        {"prax receive crt", &F::getPraxReceiveCertificateFilePath, "/etc/xant/cert/prax_receive.crt"},
        {"hspad", &F::getHspadFileName, "/etc/xant/HSPAD.txt"},
        {"gspad", &F::getGspadFileName, "/etc/xant/GSPAD.txt"},
        {"log filter", &F::getLogFilterFileName, "/etc/xant/log_filter.txt"},
        {"server policies", &F::getServerPoliciesFileName, "/etc/xant/server_policies.txt"},
        {"modern policy", &F::getModernPolicyFileName, "/etc/xant/modern_policy.ini"},
    };
    for (const PathCase& c : cases)
    {
        EXPECT_EQ(c.entry(), c.expected) << c.what;
    }
}

TEST(FilesPathHandlerTest, OptionFileBySide)
{
    using Side = FilesPathHandler::CallerSide;
    const struct
    {
        std::uint8_t side;
        const char* expected;
    } cases[] = {
        {1, "/etc/xant/option.ini"}, {2, "/etc/xant/client.ini"}, {0, "/etc/xant/client.ini"},
        {3, "/etc/xant/client.ini"}, {255, "/etc/xant/client.ini"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FilesPathHandler::getOptionFileName(static_cast<Side>(c.side)), c.expected) << int(c.side);
    }
}

// The logs directory lives at a fixed path: these run only in the private mount namespace.
class LogsDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inSandbox())
        {
            GTEST_SKIP() << "writes /var/log: runs only in the sandbox";
        }
    }
};

TEST_F(LogsDirectoryTest, RecreatedWithReadableModeAfterDeletion)
{
    boost::filesystem::remove_all("/var/log/xant");
    const mode_t previous = ::umask(077);
    EXPECT_EQ(FilesPathHandler::getLogsDirectory(), "/var/log/xant/");
    ::umask(previous);
    struct stat status;
    ASSERT_EQ(::stat("/var/log/xant", &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(FilesPathHandler::getSlFilename(), "/var/log/xant/sl.log");
}

TEST_F(LogsDirectoryTest, RelativeNamesWhenTheDirectoryCannotBeMade)
{
    boost::filesystem::remove_all("/var/log/xant");
    ASSERT_EQ(::mount("quilox-ro", "/var/log", "tmpfs", MS_RDONLY, nullptr), 0);
    EXPECT_FALSE(FilesPathHandler::createLogsDirectory());
    EXPECT_EQ(FilesPathHandler::getLogsDirectory(), "");
    EXPECT_EQ(FilesPathHandler::getSlFilename(), "sl.log");
    ASSERT_EQ(::umount("/var/log"), 0);
    EXPECT_EQ(FilesPathHandler::getSlFilename(), "/var/log/xant/sl.log");
}
} // namespace
