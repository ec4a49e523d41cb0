#include "System/ProcessUtils.h"

#include "System/ChildProcess.h"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace
{

std::string toUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        const auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFFu || (c >= 0xD800u && c <= 0xDFFFu))
            throw std::range_error("wstring_convert::to_bytes");
        if (c < 0x80u)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800u)
        {
            out += static_cast<char>(0xC0u | (c >> 6));
            out += static_cast<char>(0x80u | (c & 0x3Fu));
        }
        else if (c < 0x10000u)
        {
            out += static_cast<char>(0xE0u | (c >> 12));
            out += static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
            out += static_cast<char>(0x80u | (c & 0x3Fu));
        }
        else
        {
            out += static_cast<char>(0xF0u | (c >> 18));
            out += static_cast<char>(0x80u | ((c >> 12) & 0x3Fu));
            out += static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
            out += static_cast<char>(0x80u | (c & 0x3Fu));
        }
    }
    return out;
}

} // namespace

uint32_t ProcessUtils::getProcessIDbyName(const std::wstring& name)
{
    const std::string pattern = toUtf8(name);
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
