/*
 * Empties the target file and writes one line to it, under a mutex shared by all callers in the
 * process so that two calls cannot mix their truncation and writes.
 */
#include "logging/CSpecialLog.h"

#include "Config/FilesPathHandler.h"
#include "Utilities/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

bool CSpecialLog::log(const std::string& text, const std::string& name) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    // The name is appended as it is; no separator is added between directory and name.
    const std::string path =
        name.empty() ? FilesPathHandler::getSlFilename() : FilesPathHandler::getLogsDirectory() + name;
    // O_TRUNC drops the old line before the new one is written, so a later write error loses both.
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    const Utilities::FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
    if (file.get() < 0) {
        return false;
    }
    const std::string line = text + "\n";
    std::size_t written = 0;
    // write may accept only part of the line, so the loop goes on from the first unwritten byte;
    // an interrupted call is repeated from the same place.
    while (written < line.size()) {
        const ssize_t count = ::write(file.get(), line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}
