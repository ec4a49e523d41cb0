#include "PidFileLock.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace quilox {
namespace {

using testing::readText;
using testing::writeText;

std::string errorOf(const std::string& path) {
    try {
        const PidFileLock lock(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(PidFileLock, HoldsTheLockAndWritesTheProcessId) {
    testing::ScratchFolder scratch;
    const std::string path = scratch.file("agent.pid");
    writeText(path, "99999999 stale text\n");
    ::chmod(path.c_str(), 0666);
    {
        const PidFileLock lock(path);
        EXPECT_EQ(std::to_string(::getpid()) + "\n", readText(path));
        struct stat status {};
        ASSERT_EQ(0, ::stat(path.c_str(), &status));
        EXPECT_EQ(0644u, status.st_mode & 07777);
        EXPECT_EQ("Another instance of application is running", errorOf(path));
        EXPECT_EQ(std::to_string(::getpid()) + "\n", readText(path));
    }
    EXPECT_EQ("", errorOf(path));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(PidFileLock, RefusesLinksAndFilesThatAreNotItsOwn) {
    testing::ScratchFolder scratch;
    const std::string target = scratch.file("target");
    writeText(target, "");
    const std::string link = scratch.file("link.pid");
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(0u, errorOf(link).rfind("Failed to open PID file: ", 0));
    EXPECT_EQ("", readText(target));

    const std::string hard = scratch.file("hard.pid");
    std::filesystem::create_hard_link(target, hard);
    EXPECT_EQ(0u, errorOf(hard).rfind("Failed to open PID file: ", 0));

    const std::string folder = scratch.file("folder.pid");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(0u, errorOf(folder).rfind("Failed to open PID file: ", 0));

    if (::geteuid() == 0) {
        const std::string foreign = scratch.file("foreign.pid");
        writeText(foreign, "");
        ASSERT_EQ(0, ::chown(foreign.c_str(), 65534, 65534));
        EXPECT_EQ(0u, errorOf(foreign).rfind("Failed to open PID file: ", 0));
    }
}

TEST(PidFileLock, DescriptorIsClosedOnExec) {
    testing::ScratchFolder scratch;
    const std::string path = scratch.file("agent.pid");
    const PidFileLock lock(path);
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) {
            found = true;
            const std::string fdinfo = readText("/proc/self/fdinfo/" + entry.path().filename().string());
            const std::size_t flags = fdinfo.find("flags:");
            ASSERT_NE(std::string::npos, flags);
            const unsigned long value = std::stoul(fdinfo.substr(flags + 6), nullptr, 8);
            EXPECT_NE(0u, value & 02000000) << "O_CLOEXEC";
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quilox
