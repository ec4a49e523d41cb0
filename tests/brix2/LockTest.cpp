// The module lock between processes: commands never interleave, a dead holder frees the module,
// a live one is never overtaken, and the lock file is 0660 whatever the umask.

#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "Brix2Fixture.h"
#include "ModuleLock.h"

namespace {

class LockTest : public Brix2Fixture
{
protected:
    // A process of its own with its own simulated module behind the same device folder.
    Brix2::Brix2Environment childEnvironment(const std::string& journal)
    {
        auto childSys = std::make_shared<BrixSim::SimulatedHidraw>(environment.deviceDirectory);
        auto childModule = std::make_shared<BrixSim::Module>(setup);
        childModule->setFilter([](int, int, const BrixSim::Bytes& reply) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::vector<BrixSim::Bytes>{reply};
        });
        childSys->addModule(1, childModule);
        childSys->setJournal(journal);
        Brix2::Brix2Environment env = environment;
        env.sys = childSys;
        return env;
    }
};

TEST_F(LockTest, TwoProcessesNeverInterleave)
{
    const std::string journal = (mScratch / "journal").string();
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            {
                Brix brix(1, childEnvironment(journal));
                failures += brix.OpenDevice(0) != 0;
                unsigned char buffer[48];
                for (int round = 0; round < 15; ++round)
                    failures += brix.ReadFreeMemory(0, sizeof buffer, buffer) != 0;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::ifstream in(journal);
    std::string line;
    int holder = 0;
    std::map<int, int> sessions;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int pid = 0, number = 0;
        std::string what;
        fields >> pid >> what >> number;
        if (what == "open") {
            EXPECT_EQ(0, holder) << "process " << pid << " opened while " << holder << " held the module";
            holder = pid;
            ++sessions[pid];
        } else {
            EXPECT_EQ(holder, pid);
            holder = 0;
        }
    }
    EXPECT_EQ(2u, sessions.size());
    for (const auto& entry : sessions)
        EXPECT_EQ(16, entry.second);
}

TEST_F(LockTest, LiveHolderKeepsTheModuleUntilKilled)
{
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Brix2::ModuleLock lock(environment);
        if (lock.open(1) != 0 || lock.lock() != 0)
            ::_exit(1);
        const char byte = 1;
        ssize_t ignored = ::write(ready[1], &byte, 1);
        (void)ignored;
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    ::close(ready[0]);

    environment.lockWait = std::chrono::milliseconds(300);
    Brix brix(1, environment);
    EXPECT_EQ(ETIMEDOUT, brix.OpenDevice(0));
    EXPECT_EQ(0, ::waitpid(pid, nullptr, WNOHANG)) << "the holder is still there";
    EXPECT_EQ(ETIMEDOUT, brix.OpenDevice(0));

    ASSERT_EQ(0, ::kill(pid, SIGKILL));
    ASSERT_EQ(pid, ::waitpid(pid, nullptr, 0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, brix.OpenDevice(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(LockTest, OnlyTheHolderReleases)
{
    environment.lockWait = std::chrono::milliseconds(100);
    Brix2::ModuleLock holder(environment), other(environment), third(environment);
    ASSERT_EQ(0, holder.open(1));
    ASSERT_EQ(0, other.open(1));
    ASSERT_EQ(0, third.open(1));
    ASSERT_EQ(0, holder.lock());
    EXPECT_EQ(0, other.unlock());
    EXPECT_EQ(ETIMEDOUT, third.lock());
    EXPECT_EQ(ETIMEDOUT, other.lock());
    ASSERT_EQ(0, holder.unlock());
    EXPECT_EQ(0, third.lock());
}

// A clock that moves only when the library pauses.
class VirtualClockHidraw : public BrixSim::SimulatedHidraw
{
public:
    using SimulatedHidraw::SimulatedHidraw;
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point() + mElapsed; }
    void pause(std::chrono::microseconds duration) override { mElapsed += duration; }
    std::chrono::microseconds elapsed() const { return mElapsed; }

private:
    std::chrono::microseconds mElapsed{0};
};

TEST_F(LockTest, DefaultWaitIsFifteenSecondsOnTheInjectedClock)
{
    Brix2::ModuleLock holder(environment);
    ASSERT_EQ(0, holder.open(1));
    ASSERT_EQ(0, holder.lock());

    auto clock = std::make_shared<VirtualClockHidraw>(environment.deviceDirectory);
    clock->addModule(1, module);
    Brix2::Brix2Environment waiting;
    waiting.sys = clock;
    waiting.deviceDirectory = environment.deviceDirectory;
    waiting.lockDirectory = environment.lockDirectory;
    Brix brix(1, waiting);
    EXPECT_EQ(ETIMEDOUT, brix.OpenDevice(0));
    EXPECT_GE(clock->elapsed(), std::chrono::seconds(15));
    EXPECT_LT(clock->elapsed(), std::chrono::milliseconds(15100));

    // The existence check also waits for the lock, and reports its failure.
    ASSERT_EQ(0, holder.unlock());
    ASSERT_EQ(0, brix.OpenDevice(0));
    ASSERT_EQ(0, holder.lock());
    EXPECT_EQ(ETIMEDOUT, brix.CheckModuleExistence());
}

TEST_F(LockTest, LockFileIsGroupReadableUnderAnyUmask)
{
    const mode_t previous = ::umask(077);
    {
        Brix brix(1, environment);
        EXPECT_EQ(0, brix.OpenDevice(0));
    }
    ::umask(previous);
    struct stat info{};
    const std::string path = environment.lockDirectory + "/BrixModuleService1";
    ASSERT_EQ(0, ::stat(path.c_str(), &info)) << "the lock file stays after closing";
    EXPECT_EQ(0660u, info.st_mode & 07777);
}

} // namespace
