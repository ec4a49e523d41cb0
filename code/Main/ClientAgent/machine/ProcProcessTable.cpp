#include "machine/ProcProcessTable.h"

#include "Utilities/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

namespace quilox {
namespace {

// At most limit bytes of a small /proc file; empty when it cannot be read.
std::string readSmallFile(const std::string& path, std::size_t limit = 4096) {
    Utilities::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) {
        return "";
    }
    std::string text;
    char buffer[1024];
    while (text.size() < limit) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text.substr(0, limit);
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool isProcessFolder(const char* name) {
    if (*name == '\0') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// The state letter two characters after the last ")" of a stat line.
char stateOf(const std::string& statLine) {
    const std::size_t close = statLine.rfind(')');
    if (close == std::string::npos || close + 2 >= statLine.size()) {
        return '?';
    }
    return statLine[close + 2];
}

// The first (real) id of a "Uid:" or "Gid:" line of a status file.
std::optional<unsigned long> realIdOf(const std::string& status, const std::string& key) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            char* end = nullptr;
            errno = 0;
            const unsigned long id = std::strtoul(line.c_str() + key.size(), &end, 10);
            if (errno != 0 || end == line.c_str() + key.size()) {
                return std::nullopt;
            }
            return id;
        }
    }
    return std::nullopt;
}

}  // namespace

ProcProcessTable::ProcProcessTable(std::string root) : root_(std::move(root)) {}

std::vector<ProcessEntry> ProcProcessTable::processes() const {
    std::vector<ProcessEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(root_.c_str()), ::closedir);
    if (!folder) {
        return entries;
    }
    while (const dirent* item = ::readdir(folder.get())) {
        if (!isProcessFolder(item->d_name)) {
            continue;
        }
        const std::string base = root_ + "/" + item->d_name;
        ProcessEntry entry;
        const long pid = std::strtol(item->d_name, nullptr, 10);
        if (pid <= 0 || pid > INT_MAX) {
            continue;
        }
        entry.pid = static_cast<int>(pid);
        entry.state = stateOf(firstLine(readSmallFile(base + "/stat")));
        const std::string commandLine = readSmallFile(base + "/cmdline");
        entry.program = commandLine.substr(0, commandLine.find('\0'));
        entry.comm = firstLine(readSmallFile(base + "/comm"));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<ProcessOwner> ProcProcessTable::ownerOf(int pid) const {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::string base = root_ + "/" + std::to_string(pid);
    const char state = stateOf(firstLine(readSmallFile(base + "/stat")));
    if (state == '?' || state == 'Z' || state == 'X') {
        return std::nullopt;
    }
    const std::string status = readSmallFile(base + "/status", 16384);
    const auto uid = realIdOf(status, "Uid:");
    const auto gid = realIdOf(status, "Gid:");
    if (!uid || !gid) {
        return std::nullopt;
    }
    return ProcessOwner{static_cast<uid_t>(*uid), static_cast<gid_t>(*gid)};
}

}  // namespace quilox
