#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

// Runs the action in a child process that has given up root for the user and group, and returns
// the text the action returned, the text of what it threw, or why the child could not run it.
inline std::string runAsUser(uid_t user, gid_t group, const std::function<std::string()>& action)
{
    int report[2];
    if (::pipe(report) != 0)
    {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(report[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0)
        {
            result = "cannot become the user";
        }
        else
        {
            try
            {
                result = action();
            }
            catch (const std::exception& error)
            {
                result = error.what();
            }
        }
        (void)!::write(report[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string result;
    char buffer[256];
    for (ssize_t count; (count = ::read(report[0], buffer, sizeof(buffer))) > 0;)
    {
        result.append(buffer, static_cast<size_t>(count));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}
