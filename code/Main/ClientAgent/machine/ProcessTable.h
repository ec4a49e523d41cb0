#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quilox {

// One live process as the process checks see it.
struct ProcessEntry {
    int pid = 0;
    char state = '?';     // the state letter of its stat line ('Z' zombie, 'X' dead)
    std::string program;  // its command line's first argument, up to the first NUL
    std::string comm;     // the kernel's name, at most 15 characters
};

// The user and group a process runs under (its real ids).
struct ProcessOwner {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The machine's process table.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    virtual std::vector<ProcessEntry> processes() const = 0;
    // Nothing when the process is gone, a zombie, or cannot be read.
    virtual std::optional<ProcessOwner> ownerOf(int pid) const = 0;
};

}  // namespace quilox
