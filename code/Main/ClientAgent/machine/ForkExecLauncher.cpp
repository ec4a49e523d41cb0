#include "machine/ForkExecLauncher.h"

#include "Config/Loggable.h"
#include "Utilities/FileDescriptor.h"
#include "Utilities/Split.h"
#include "machine/ChildReaper.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quilox {
namespace {

std::string errorText(int error) {
    return std::string(std::strerror(error)) + "[" + std::to_string(error) + "]";
}

// Everything the child needs, made before the fork: after it only async-signal-safe
// calls are allowed.
struct ChildPlan {
    std::vector<std::string> candidates;
    std::vector<std::string> environment;
    std::vector<gid_t> groups;
    ProcessOwner owner;
    bool changeUser = false;
    int devNull = -1;
    int maxDescriptor = 1024;
};

ChildPlan planFor(const std::string& name, const ProcessOwner& owner) {
    ChildPlan plan;
    plan.owner = owner;
    if (name.find('/') != std::string::npos) {
        plan.candidates.push_back(name);
    } else {
        for (const std::string& folder : Utilities::split(ForkExecLauncher::SEARCH_PATH, ':')) {
            plan.candidates.push_back(folder + "/" + name);
        }
    }
    std::string home = "/";
    std::string user;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(owner.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        user = found->pw_name;
        if (found->pw_dir != nullptr && *found->pw_dir == '/') {
            home = found->pw_dir;
        }
        int count = 64;
        plan.groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, owner.gid, plan.groups.data(), &count) < 0) {
            plan.groups.resize(static_cast<std::size_t>(count));
            ::getgrouplist(found->pw_name, owner.gid, plan.groups.data(), &count);
        }
        plan.groups.resize(static_cast<std::size_t>(count));
    } else {
        plan.groups.push_back(owner.gid);
    }
    plan.environment.push_back(std::string("PATH=") + ForkExecLauncher::SEARCH_PATH);
    plan.environment.push_back("HOME=" + home);
    if (!user.empty()) {
        plan.environment.push_back("USER=" + user);
        plan.environment.push_back("LOGNAME=" + user);
    }
    // Only root can become another user; anyone else starts the program as itself.
    plan.changeUser = ::geteuid() == 0;
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    plan.maxDescriptor = openMax > 0 && openMax < (1 << 20) ? static_cast<int>(openMax) : (1 << 20);
    return plan;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(&text[0]);
    }
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void failChild(int errorPipe, int error) {
    ssize_t ignored = ::write(errorPipe, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

[[noreturn]] void becomeProgram(const ChildPlan& plan, char* const* argv, char* const* envp,
                           const std::vector<const char*>& candidates, int errorPipe) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGPIPE, &standard, nullptr);
    ::sigaction(SIGCHLD, &standard, nullptr);
    for (int fd = 0; fd < 3; ++fd) {
        if (::dup2(plan.devNull, fd) < 0) {
            failChild(errorPipe, errno);
        }
    }
    // Nothing of the agent's beyond the standard streams survives the exec.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < plan.maxDescriptor; ++fd) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (::chdir("/") != 0) {
        failChild(errorPipe, errno);
    }
    if (plan.changeUser) {
        if (::setgroups(plan.groups.size(), plan.groups.data()) != 0 || ::setgid(plan.owner.gid) != 0 ||
            ::setuid(plan.owner.uid) != 0) {
            failChild(errorPipe, errno);
        }
    }
    int error = ENOENT;
    bool denied = false;
    for (const char* candidate : candidates) {
        ::execve(candidate, argv, envp);
        error = errno;
        if (error == EACCES) {
            denied = true;
        } else if (error != ENOENT && error != ENOTDIR) {
            break;
        }
    }
    failChild(errorPipe, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

}  // namespace

ForkExecLauncher::ForkExecLauncher() {
    if (!ChildReaper::install()) {
        writeLogLine(spdlog::level::err, std::string("Failed to register SIGCHLD handler."));
    }
}

void ForkExecLauncher::launch(const std::string& name, const ProcessOwner& owner) {
    if (name.empty() || name.find('\0') != std::string::npos) {
        throw std::runtime_error(errorText(ENOENT));
    }
    ChildPlan plan = planFor(name, owner);
    std::vector<std::string> argument{name};
    const std::vector<char*> argv = pointersTo(argument);
    const std::vector<char*> envp = pointersTo(plan.environment);
    std::vector<const char*> candidates;
    for (const std::string& candidate : plan.candidates) {
        candidates.push_back(candidate.c_str());
    }
    const Utilities::FileDescriptor devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull.get() < 0) {
        throw std::runtime_error("Pipe failed");
    }
    plan.devNull = devNull.get();
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("Pipe failed");
    }
    Utilities::FileDescriptor readEnd(fds[0]);
    Utilities::FileDescriptor writeEnd(fds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("Fork failed: " + errorText(errno));
    }
    if (pid == 0) {
        becomeProgram(plan, argv.data(), envp.data(), candidates, writeEnd.get());
    }
    writeEnd.close();
    int error = 0;
    std::size_t got = 0;
    while (got < sizeof error) {
        const ssize_t count = ::read(readEnd.get(), reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    if (got != 0) {
        throw std::runtime_error(errorText(error));
    }
}

}  // namespace quilox
