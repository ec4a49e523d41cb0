#include "PidFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quilox {

PidFileLock::PidFileLock(const std::string& path)
    : file_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644)) {
    const std::string failed = "Failed to open PID file: ";
    if (file_.get() < 0) {
        throw std::runtime_error(failed + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) {
        throw std::runtime_error(failed + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1) {
        throw std::runtime_error(failed + path + " is not a regular file of this user with one link");
    }
    if ((status.st_mode & 07777) != 0644 && ::fchmod(file_.get(), 0644) != 0) {
        throw std::runtime_error(failed + std::strerror(errno));
    }
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("Another instance of application is running");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file_.get(), 0) != 0 || ::pwrite(file_.get(), pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        throw std::runtime_error(failed + std::strerror(errno));
    }
}

}  // namespace quilox
