#pragma once

#include "Utilities/FileDescriptor.h"

#include <string>

namespace quilox {

// The single-instance lock: an exclusive advisory lock on the PID file, which then
// holds this process's id. Released when the object goes; the file stays.
// The file lies in a folder every user may write: whatever stands at the path and is not
// a regular file of this user with one link (another user's file, a link, a folder) is
// removed and the file created afresh, so no other user can keep the service from starting.
class PidFileLock {
public:
    static constexpr const char* PATH = "/tmp/client_agent.pid";

    // Throws std::runtime_error "Failed to open PID file: ..." when the file cannot be
    // opened, created or put in place of a foreign one, and "Another instance of
    // application is running" when the lock is held.
    explicit PidFileLock(const std::string& path = PATH);

private:
    Utilities::FileDescriptor file_;
};

}  // namespace quilox
