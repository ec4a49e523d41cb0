#include "System/ProcessUtils.h"

#include "System/ChildProcess.h"
#include "Utilities/TextConversions.h"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

uint32_t ProcessUtils::getProcessIDbyName(const std::wstring& name)
{
    const std::string pattern = Utilities::to_utf8(name);
    if (pattern.empty() && !name.empty())
        throw std::range_error("wstring_convert::to_bytes");
    // An empty pattern would match every process; one with a NUL would be cut short.
    if (pattern.empty() || pattern.find('\0') != std::string::npos)
        return 0;

    const quilox::detail::ChildRun child =
        quilox::detail::runChild({"/usr/bin/pgrep", "--", pattern}, false);
    if (!child.started)
        return 0;

    const std::string firstLine = child.output.substr(0, child.output.find('\n')).substr(0, 49);
    return static_cast<uint32_t>(std::strtoul(firstLine.c_str(), nullptr, 10));
}

bool ProcessUtils::isProcessRunning(uint32_t pid)
{
    if (pid > static_cast<uint32_t>(INT_MAX))
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM;
}
