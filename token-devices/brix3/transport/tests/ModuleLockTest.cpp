#include "transport/ModuleLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Brix3::ModuleLock;
using namespace std::chrono_literals;

class Brix3ModuleLock : public ::testing::Test
{
protected:
    std::string folder;

    void SetUp() override
    {
        char pattern[] = "/tmp/brix3-locks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A child that takes the lock, writes "<tag>" to the pipe and holds it for `hold`.
    pid_t holder(int pipeFd, std::chrono::milliseconds hold)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ModuleLock lock;
            if (lock.open(folder, "Global\\Brix3TokenEventhidraw0") != 0 || lock.lock(10s) != 0) {
                ::_exit(2);
            }
            [[maybe_unused]] const ssize_t written = ::write(pipeFd, "h", 1);
            std::this_thread::sleep_for(hold);
            ::_exit(0);
        }
        return pid;
    }
};

TEST_F(Brix3ModuleLock, ForkedProcessesNeverInterleave)
{
    const std::string journal = folder + "/journal";
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ModuleLock lock;
            if (lock.open(folder, "Global\\Brix3TokenEventhidraw0") != 0) {
                ::_exit(2);
            }
            for (int round = 0; round < 20; ++round) {
                if (lock.lock(10s) != 0) {
                    ::_exit(3);
                }
                std::FILE* out = std::fopen(journal.c_str(), "a");
                std::fprintf(out, "%d<", child);
                std::fflush(out);
                std::this_thread::sleep_for(1ms);
                std::fprintf(out, "%d>", child);
                std::fclose(out);
                lock.unlock();
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(journal);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), 2u * 20 * 4);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        EXPECT_EQ(text[i], text[i + 2]) << "interleaved at " << i;
        EXPECT_EQ(text[i + 1], '<');
        EXPECT_EQ(text[i + 3], '>');
    }
}

TEST_F(Brix3ModuleLock, KilledHolderIsFreedLiveHolderKeepsIt)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = holder(pipeFds[1], 60s);
    char tag = 0;
    ASSERT_EQ(::read(pipeFds[0], &tag, 1), 1);
    ModuleLock lock;
    ASSERT_EQ(lock.open(folder, "Global\\Brix3TokenEventhidraw0"), 0);
    // A live holder that pauses keeps the lock: waits time out, nothing takes it over.
    EXPECT_EQ(lock.lock(300ms), ETIMEDOUT);
    EXPECT_EQ(lock.lock(300ms), ETIMEDOUT);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(lock.lock(2s), 0);
    EXPECT_TRUE(lock.held());
    // Within one process a second description conflicts too.
    ModuleLock other;
    ASSERT_EQ(other.open(folder, "Global\\Brix3TokenEventhidraw0"), 0);
    EXPECT_EQ(other.lock(50ms), ETIMEDOUT);
    EXPECT_EQ(other.unlock(), EPERM);
    EXPECT_EQ(lock.unlock(), 0);
    EXPECT_EQ(other.lock(50ms), 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST_F(Brix3ModuleLock, FileIsSharedWhateverTheUmask)
{
    const mode_t previous = ::umask(077);
    ModuleLock lock;
    ASSERT_EQ(lock.open(folder, "Global\\Brix3LibSynchEventhidraw3"), 0);
    ::umask(previous);
    struct stat info{};
    ASSERT_EQ(::stat((folder + "/Global\\Brix3LibSynchEventhidraw3").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    lock.close();
    EXPECT_TRUE(std::filesystem::exists(folder + "/Global\\Brix3LibSynchEventhidraw3")) << "never unlinked";
}

} // namespace
