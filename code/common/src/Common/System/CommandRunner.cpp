#include "System/CommandRunner.h"

#include "System/ChildProcess.h"

#include <sys/wait.h>

#include <stdexcept>

std::string CommandRunner::run(const std::string& command, bool /*flag*/)
{
    quilox::detail::ChildRun child = quilox::detail::runChild({"/bin/sh", "-c", command}, true);
    if (!child.started)
        throw std::runtime_error("Failed to execute command '" + command + "': (popen failed)");

    std::string output = std::move(child.output);
    if (!output.empty() && output.back() == '\n')
        output.pop_back();

    if (!child.waited)
        throw std::runtime_error("Error while closing pipe for command '" + command + "'");
    if (WIFSIGNALED(child.status))
        throw std::runtime_error("Command terminated abnormally '" + command + "': " + output);
    if (WEXITSTATUS(child.status) != 0)
        throw std::runtime_error("Command failed '" + command +
                                 "': " + (output.empty() ? std::string("<no output>") : output));
    return output;
}
