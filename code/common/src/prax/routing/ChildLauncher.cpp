#include "routing/ChildLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// True when the child has ended and is collected (or is no longer ours to collect).
bool collected(pid_t pid, int flags) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, flags);
    } while (result < 0 && errno == EINTR);
    return result != 0;
}

}  // namespace

SpawnedChildren::~SpawnedChildren() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const pid_t pid : children_) {
        if (!collected(pid, WNOHANG)) {
            ::kill(pid, SIGTERM);
            collected(pid, 0);
        }
    }
}

void SpawnedChildren::collectLocked() {
    std::vector<pid_t> running;
    for (const pid_t pid : children_) {
        if (!collected(pid, WNOHANG)) {
            running.push_back(pid);
        }
    }
    children_.swap(running);
}

std::size_t SpawnedChildren::running() {
    std::lock_guard<std::mutex> lock(mutex_);
    collectLocked();
    return children_.size();
}

void SpawnedChildren::waitAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const pid_t pid : children_) {
        collected(pid, 0);
    }
    children_.clear();
}

bool SpawnedChildren::launch(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    collectLocked();
    if (children_.size() >= limit_) {
        return false;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    int setup = 0;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (setup == 0) {
            setup = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY,
                                                     0);
        }
    }
    // The program starts with no signal blocked and the stop signals at their defaults,
    // whatever the calling thread has blocked (the service waits for them on its own thread).
    posix_spawnattr_t attributes;
    const bool withAttributes = setup == 0 && posix_spawnattr_init(&attributes) == 0;
    if (withAttributes) {
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGHUP}) {
            sigaddset(&defaults, signal);
        }
        setup = posix_spawnattr_setsigmask(&attributes, &none);
        if (setup == 0) {
            setup = posix_spawnattr_setsigdefault(&attributes, &defaults);
        }
        if (setup == 0) {
            setup = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        }
    } else if (setup == 0) {
        setup = -1;
    }
    pid_t pid = -1;
    if (setup == 0) {
        setup = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    }
    if (withAttributes) {
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (setup != 0) {
        return false;
    }
    children_.push_back(pid);
    return true;
}
