/*
 * Decides whether a log path may be used by walking it one component at a time, starting at the
 * logs directory. Folders on the way must pass isTrustedDirectory, and the last component must be
 * a regular file or not exist yet. The first step that fails ends the walk with false.
 */
#include "Config/ServiceLogPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Config/FilesPathHandler.h"

namespace quilox
{
namespace
{
bool isTrustedDirectory(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && (status.st_uid == 0 || status.st_uid == ::geteuid()) &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

bool isAcceptedServiceLogPath(const std::string& path, std::string& error)
{
    // Set before the checks so that each refusal below shares this text; it is filled on
    // acceptance too, so the return value alone tells the outcome.
    error = "Log file " + path + " refused: only regular files under /var/log/xant/ are accepted.";
    const std::string root = FilesPathHandler::getLogsDirectory();
    if (root.empty() || root.back() != '/' || path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
    {
        return false;
    }

    // Walk from the logs directory down to the file; lstat never follows a link.
    std::string current = root.substr(0, root.size() - 1);
    std::size_t start = root.size();
    for (;;)
    {
        struct stat status;
        const bool exists = ::lstat(current.c_str(), &status) == 0;
        if (!exists && errno != ENOENT)
        {
            return false;
        }
        // After the last component start is path.size() + 1, which marks current as the file
        // itself. A path ending in '/' stops at path.size() instead and is refused below for its
        // empty component.
        const bool isFile = start > path.size();
        if (isFile)
        {
            return !exists || S_ISREG(status.st_mode);
        }
        if (!exists)
        {
            // Missing folders are created by this process when the file is opened.
            status.st_mode = S_IFDIR;
            // With no group or other write bits and this process as owner, the check below passes
            // and the walk goes on to judge the remaining names.
            status.st_uid = ::geteuid();
        }
        if (!isTrustedDirectory(status))
        {
            return false;
        }
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
        {
            return false;
        }
        if (slash == std::string::npos)
        {
            current = path;
            start = path.size() + 1;
        }
        else
        {
            current = path.substr(0, slash);
            start = slash + 1;
        }
    }
}
} // namespace quilox
