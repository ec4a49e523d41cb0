#include "System/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace quilox
{
namespace detail
{

namespace
{

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

ChildRun runChild(const std::vector<std::string>& argv, bool mergeStderr, bool discardStderr)
{
    ChildRun run;
    if (argv.empty())
        return run;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
    {
        closeQuietly(pipeFds[0]);
        closeQuietly(pipeFds[1]);
        return run;
    }
    int setup = posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (setup == 0 && mergeStderr)
        setup = posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    else if (setup == 0 && discardStderr)
        setup = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The program gets the standard streams only, whatever the caller left open.
    if (setup == 0)
        setup = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // The program starts with no signal blocked and the usual stop signals at their defaults,
    // whatever the calling thread has blocked or ignored.
    posix_spawnattr_t attributes;
    const bool withAttributes = setup == 0 && posix_spawnattr_init(&attributes) == 0;
    if (withAttributes)
    {
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGHUP})
            sigaddset(&defaults, signal);
        setup = posix_spawnattr_setsigmask(&attributes, &none);
        if (setup == 0)
            setup = posix_spawnattr_setsigdefault(&attributes, &defaults);
        if (setup == 0)
            setup = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    else if (setup == 0)
    {
        setup = -1;
    }

    pid_t pid = -1;
    if (setup == 0)
        setup = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    if (withAttributes)
        posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeQuietly(pipeFds[1]);
    if (setup != 0)
    {
        closeQuietly(pipeFds[0]);
        return run;
    }
    run.started = true;

    char buffer[4096];
    for (;;)
    {
        ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    closeQuietly(pipeFds[0]);

    int status = 0;
    pid_t waitedFor;
    do
        waitedFor = ::waitpid(pid, &status, 0);
    while (waitedFor < 0 && errno == EINTR);
    if (waitedFor == pid)
    {
        run.waited = true;
        run.status = status;
    }
    return run;
}

} // namespace detail
} // namespace quilox
