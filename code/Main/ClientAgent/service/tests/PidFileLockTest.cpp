#include "service/PidFileLock.h"
#include "testing/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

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

// What another user or a link leaves at the path is removed and the file made afresh;
// what it pointed to stays as it was.
TEST(PidFileLock, ReplacesLinksFoldersAndFilesThatAreNotItsOwn) {
    testing::ScratchFolder scratch;
    const std::string target = scratch.file("target");
    const std::string path = scratch.file("agent.pid");
    struct Case {
        const char* label;
        std::function<void()> plant;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"symbolic link", [&] { std::filesystem::create_symlink(target, path); }},
        {"dangling symbolic link", [&] { std::filesystem::create_symlink(scratch.file("none"), path); }},
        {"hard link", [&] { std::filesystem::create_hard_link(target, path); }},
        {"empty folder", [&] { std::filesystem::create_directory(path); }},
        {"folder with a file",
         [&] {
             std::filesystem::create_directory(path);
             writeText(path + "/inside", "x");
         }},
        {"named pipe", [&] { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0666)); }},
        {"file of another user",
         [&] {
             writeText(path, "4242\n");
             ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        std::filesystem::remove_all(path);
        writeText(target, "keep\n");
        c.plant();
        {
            const PidFileLock lock(path);
            EXPECT_EQ("Another instance of application is running", errorOf(path));
        }
        struct stat status {};
        ASSERT_EQ(0, ::lstat(path.c_str(), &status));
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(::geteuid(), status.st_uid);
        EXPECT_EQ(1u, status.st_nlink);
        EXPECT_EQ(0644u, status.st_mode & 07777);
        EXPECT_EQ(std::to_string(::getpid()) + "\n", readText(path));
        EXPECT_EQ("keep\n", readText(target));
        ASSERT_EQ(0, ::stat(target.c_str(), &status));
        EXPECT_EQ(1u, status.st_nlink);
    }
}

TEST(PidFileLock, AFolderThatIsNotEmptyGoesAsideWithItsContent) {
    testing::ScratchFolder scratch;
    const std::string path = scratch.file("agent.pid");
    std::filesystem::create_directory(path);
    writeText(path + "/inside", "x");
    { const PidFileLock lock(path); }
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name != "agent.pid") {
            aside.push_back(name);
        }
    }
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(0u, aside[0].rfind("agent.pid.", 0));
    EXPECT_EQ("x", readText(scratch.file(aside[0] + "/inside")));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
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
