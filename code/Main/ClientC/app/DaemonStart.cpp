#include "app/DaemonStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

namespace quilox
{
namespace
{
// The byte the background process sends last when its start went on; no text holds it.
constexpr char kStarted = '\0';
std::atomic<bool> reporting{false};

void toDevNull(int fd, int flags)
{
    const int null = ::open("/dev/null", flags | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, fd);
    ::close(null);
}
} // namespace

std::optional<int> DaemonStart::begin(std::vector<char*>& arguments, std::ostream& err)
{
    const auto kept = std::remove_if(arguments.begin(), arguments.end(),
                                     [](const char* a) { return a != nullptr && std::strcmp(a, "--daemon") == 0; });
    if (kept == arguments.end())
        return std::nullopt;
    arguments.erase(kept, arguments.end());
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
    {
        err << "quilox-client: cannot start in the background: " << std::strerror(errno) << std::endl;
        return 1;
    }
    err << std::flush;
    const pid_t child = ::fork();
    if (child < 0)
    {
        err << "quilox-client: cannot start in the background: " << std::strerror(errno) << std::endl;
        ::close(report[0]);
        ::close(report[1]);
        return 1;
    }
    if (child > 0)
    {
        ::close(report[1]);
        const int status = relay(report[0], child, err);
        ::close(report[0]);
        return status;
    }
    ::close(report[0]);
    ::setsid();
    ::umask(027);
    if (::chdir("/") != 0)
    {
        // "/" is always there; nothing to tell.
    }
    toDevNull(STDIN_FILENO, O_RDONLY);
    toDevNull(STDOUT_FILENO, O_WRONLY);
    ::dup2(report[1], STDERR_FILENO);
    ::close(report[1]);
    reporting = true;
    return std::nullopt;
}

int DaemonStart::relay(int pipe, int child, std::ostream& err)
{
    bool started = false;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(pipe, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        std::string text(buffer, static_cast<std::size_t>(got));
        const auto mark = text.find(kStarted);
        if (mark != std::string::npos)
        {
            started = true;
            text.erase(mark);
        }
        err << text << std::flush;
    }
    if (started)
        return 0;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            err << "quilox-client: the background process is lost: " << std::strerror(errno) << std::endl;
            return 1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    err << "quilox-client: the background process ended by signal " << WTERMSIG(status) << "." << std::endl;
    return 1;
}

void DaemonStart::started()
{
    if (!reporting.exchange(false))
        return;
    const char mark = kStarted;
    while (::write(STDERR_FILENO, &mark, 1) < 0 && errno == EINTR)
    {
    }
    toDevNull(STDERR_FILENO, O_WRONLY);
}
} // namespace quilox
