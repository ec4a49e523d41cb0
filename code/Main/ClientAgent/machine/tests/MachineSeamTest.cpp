#include "Utilities/FileDescriptor.h"
#include "machine/ForkExecLauncher.h"
#include "machine/ProcProcessTable.h"
#include "machine/SystemctlServiceStatus.h"
#include "testing/ScratchFolder.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace quilox {
namespace {

using testing::readText;
using testing::writeText;

void makeProcess(const std::string& root, const std::string& pid, const std::string& stat,
                 const std::string& cmdline, const std::string& comm, const std::string& status = "") {
    const std::string folder = root + "/" + pid;
    std::filesystem::create_directories(folder);
    writeText(folder + "/stat", stat);
    writeText(folder + "/cmdline", cmdline);
    writeText(folder + "/comm", comm);
    if (!status.empty()) {
        writeText(folder + "/status", status);
    }
}

TEST(ProcProcessTable, ReadsAFolderLaidOutLikeProc) {
    testing::ScratchFolder scratch;
    const std::string root = scratch.file("proc");
    makeProcess(root, "12", "12 (vim) S 1 12 12 0\n", std::string("/usr/bin/vim\0file.txt\0", 22), "vim\n",
                "Name:\tvim\nUid:\t1000\t1000\t1000\t1000\nGid:\t100\t100\t100\t100\n");
    // A name with ") " in it: the state is read after the last ")".
    makeProcess(root, "13", "13 (a) Z (b) Z 1\n", "", "a) Z (b\n");
    makeProcess(root, "14", "14 (x) X 1\n", "", "x\n");
    makeProcess(root, "15", "", "", "");
    std::filesystem::create_directories(root + "/self");
    std::filesystem::create_directories(root + "/sys");
    const auto entries = ProcProcessTable(root).processes();
    std::map<int, ProcessEntry> byPid;
    for (const ProcessEntry& entry : entries) {
        byPid[entry.pid] = entry;
    }
    ASSERT_EQ(4u, byPid.size());
    EXPECT_EQ('S', byPid[12].state);
    EXPECT_EQ("/usr/bin/vim", byPid[12].program);
    EXPECT_EQ("vim", byPid[12].comm);
    EXPECT_EQ('Z', byPid[13].state);
    EXPECT_EQ('X', byPid[14].state);
    EXPECT_EQ('?', byPid[15].state);

    const auto owner = ProcProcessTable(root).ownerOf(12);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(1000u, owner->uid);
    EXPECT_EQ(100u, owner->gid);
    EXPECT_FALSE(ProcProcessTable(root).ownerOf(13).has_value());
    EXPECT_FALSE(ProcProcessTable(root).ownerOf(99).has_value());
    EXPECT_FALSE(ProcProcessTable(scratch.file("none")).ownerOf(12).has_value());
    EXPECT_TRUE(ProcProcessTable(scratch.file("none")).processes().empty());
}

TEST(ProcProcessTable, SeesThisProcessInTheRealProc) {
    const ProcProcessTable table;
    bool found = false;
    for (const ProcessEntry& entry : table.processes()) {
        found = found || entry.pid == ::getpid();
    }
    EXPECT_TRUE(found);
    const auto owner = table.ownerOf(::getpid());
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(::getuid(), owner->uid);
    EXPECT_EQ(::getgid(), owner->gid);
}

TEST(SystemctlServiceStatus, AsksWithAnArgumentVectorAndDropsStandardError) {
    testing::ScratchFolder scratch;
    const std::string log = scratch.file("args");
    const std::string program = scratch.file("systemctl");
    // An open descriptor without close-on-exec must not reach the program.
    const Utilities::FileDescriptor open(::open("/dev/null", O_RDONLY));
    ASSERT_GE(open.get(), 3);
    writeText(program, "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + log + "'\n[ -e /proc/$$/fd/" +
                           std::to_string(open.get()) + " ] && echo '[inherited]' >> '" + log +
                           "'\necho noise >&2\nif [ \"$3\" = sshd ]; then echo active; else echo inactive; fi\n");
    ::chmod(program.c_str(), 0755);
    SystemctlServiceStatus status(program);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(status.isActive("sshd"));
    EXPECT_EQ("[is-active][--][sshd]", readText(log));
    EXPECT_FALSE(status.isActive("a b;c"));
    EXPECT_EQ("[is-active][--][a b;c]", readText(log));
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_THROW(SystemctlServiceStatus(scratch.file("missing")).isActive("sshd"), std::runtime_error);
}

// Children of this process that have ended and were not reaped.
int zombieChildren() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = readText(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        count += state == 'Z' && parent == ::getpid();
    }
    return count;
}

bool waitForFile(const std::string& path) {
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::filesystem::exists(path);
}

TEST(ForkExecLauncher, StartsTheProgramCleanAndReportsExecErrors) {
    testing::ScratchFolder scratch;
    const std::string report = scratch.file("report");
    const std::string program = scratch.file("probe");
    writeText(program, "#!/bin/sh\n{ pwd; env | sort; ls /proc/$$/fd | sort -n | tr '\\n' ' '; } > '" + report +
                           ".tmp'; mv '" + report + ".tmp' '" + report + "'\n");
    ::chmod(program.c_str(), 0755);
    ::setenv("QUILOX_AGENT_SECRET", "leaked", 1);
    ForkExecLauncher launcher;
    launcher.launch(program, ProcessOwner{::getuid(), ::getgid()});
    ASSERT_TRUE(waitForFile(report));
    const std::string text = readText(report);
    EXPECT_EQ(0u, text.find("/\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("QUILOX_AGENT_SECRET")) << text;
    EXPECT_NE(std::string::npos, text.find("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"));
    // The shell's own descriptors: the standard three and the one ls lists itself with.
    EXPECT_NE(std::string::npos, text.find("0 1 2 ")) << text;

    const auto errorOf = [&](const std::string& name) -> std::string {
        try {
            launcher.launch(name, ProcessOwner{::getuid(), ::getgid()});
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ("No such file or directory[2]", errorOf(scratch.file("missing")));
    EXPECT_EQ("No such file or directory[2]", errorOf("quilox-no-such-program-anywhere"));
    const std::string plain = scratch.file("plain");
    writeText(plain, "not a program");
    ::chmod(plain.c_str(), 0644);
    EXPECT_EQ("Permission denied[13]", errorOf(plain));
    EXPECT_EQ("No such file or directory[2]", errorOf(""));

    // Ended children are reaped by the SIGCHLD handler: none stays a zombie.
    int zombies = -1;
    for (int i = 0; i < 200 && zombies != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        zombies = zombieChildren();
    }
    EXPECT_EQ(0, zombies);
}

}  // namespace
}  // namespace quilox
