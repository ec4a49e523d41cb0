#include "rules/ProcessHandler.h"
#include "testing/AgentFakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quilox {
namespace {

using testing::FakeLauncher;
using testing::FakeProcessTable;
using testing::FakeServiceStatus;

class ProcessHandlerTest : public ::testing::Test {
protected:
    FakeProcessTable table_;
    FakeServiceStatus services_;
    FakeLauncher launcher_;
    ClientPid client_;
    ProcessHandler handler_{table_, services_, launcher_, client_};
};

TEST_F(ProcessHandlerTest, FindsProgramsByPathNameOrKernelName) {
    table_.set({
        {100, 'S', "/usr/lib/firefox-esr/firefox-esr", "firefox-esr"},
        {101, 'R', "", "kworker/0:1"},
        {102, 'S', "/opt/corp/very-long-agent-name", "very-long-agent"},
        {103, 'Z', "", "defunct-tool"},
        {104, 'X', "/usr/bin/dead-tool", "dead-tool"},
        {105, 'S', "python3", "monitor.py"},
    });
    const std::vector<std::pair<std::string, bool>> cases = {
        {"firefox-esr", true},
        {"firefox", false},
        {"/usr/lib/firefox-esr/firefox-esr", false},
        {"kworker/0:1", true},
        {"very-long-agent-name", true},
        {"very-long-agent-name-but-other", true},  // the kernel kept only 15 characters
        {"very-long-agen", false},
        {"defunct-tool", false},
        {"dead-tool", false},
        {"python3", true},
        {"monitor.py", true},
        {"", false},
    };
    for (const auto& [name, running] : cases) {
        EXPECT_EQ(running, handler_.isApplicationRunning(name)) << name;
    }
}

TEST_F(ProcessHandlerTest, OnlyPlainServiceNamesReachTheServiceSeam) {
    for (const std::string good : {"sshd", "sshd.service", "getty_tty1", "a-b", "a.-"}) {
        EXPECT_TRUE(ProcessHandler::isValidServiceName(good)) << good;
    }
    for (const std::string bad : {"", "-H", "-Hhost", "--user", "a;b", "$(x)", "`x`", "a b", "a\nb", "a/b",
                                  "a|b", "a&b", "a>b", "\xc3\xa4"}) {
        EXPECT_FALSE(ProcessHandler::isValidServiceName(bad)) << bad;
        try {
            handler_.isServiceActive(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("Service name is not valid", e.what());
        }
    }
    EXPECT_TRUE(services_.asked.empty());
    services_.active = {"sshd"};
    EXPECT_TRUE(handler_.isServiceActive("sshd"));
    EXPECT_FALSE(handler_.isServiceActive("cups"));
}

TEST_F(ProcessHandlerTest, ProgramsStartOnlyForALiveRegisteredClient) {
    table_.owners[4242] = ProcessOwner{1000, 100};
    table_.owners[1] = ProcessOwner{0, 0};
    for (const std::uint32_t pid : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 4243u}) {
        client_.setClientPid(pid);
        EXPECT_THROW(handler_.runApplication("tool"), std::runtime_error) << pid;
    }
    EXPECT_TRUE(launcher_.launched.empty());
    client_.setClientPid(4242);
    handler_.runApplication("tool");
    ASSERT_EQ(1u, launcher_.launched.size());
    EXPECT_EQ(1000u, launcher_.launched[0].owner.uid);
    EXPECT_EQ(100u, launcher_.launched[0].owner.gid);
}

TEST(ClientPid, NeverSetCountsAsRunningAndOutOfRangeAsGone) {
    ClientPid client;
    EXPECT_TRUE(client.isClientRunning());
    client.setClientPid(static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(client.isClientRunning());
    client.setClientPid(0x80000000u);
    EXPECT_FALSE(client.isClientRunning());
    EXPECT_FALSE(ClientPid::isUsable(0));
    EXPECT_FALSE(ClientPid::isUsable(1));
    EXPECT_TRUE(ClientPid::isUsable(2));
    EXPECT_TRUE(ClientPid::isUsable(0x7FFFFFFFu));
    EXPECT_FALSE(ClientPid::isUsable(0x80000000u));
}

}  // namespace
}  // namespace quilox
