#include "service/PidFileLock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quilox {
namespace {

const std::string FAILED = "Failed to open PID file: ";
constexpr int OPEN_FLAGS = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// Another user replacing the file as fast as it is removed gets this many rounds.
constexpr int ATTEMPTS = 8;

[[noreturn]] void fail(int error) { throw std::runtime_error(FAILED + std::strerror(error)); }

// A file the lock may use: a regular file of this user with one link.
bool trusted(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

// A folder that is not empty cannot be removed: it goes aside under a random name.
void moveAside(const std::string& path) {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof(random), 0) != ssize_t(sizeof(random))) {
            fail(errno);
        }
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), ".%016llx", static_cast<unsigned long long>(random));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (path + suffix).c_str(), RENAME_NOREPLACE) == 0 ||
            errno == ENOENT) {
            return;
        }
        if (errno != EEXIST) {
            fail(errno);
        }
    }
    fail(EEXIST);
}

// Removes what another user (or a link) put in the file's place; a trusted file that has
// come there meanwhile (another instance starting) stays.
void removeForeign(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return;
        }
        fail(errno);
    }
    if (trusted(status)) {
        return;
    }
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        return;
    }
    if (errno != EISDIR) {
        fail(errno);
    }
    if (::rmdir(path.c_str()) == 0 || errno == ENOENT) {
        return;
    }
    if (errno != ENOTEMPTY && errno != EEXIST) {
        fail(errno);
    }
    moveAside(path);
}

// Opens the lock file: an existing trusted file is kept (its content is replaced later);
// anything else there is removed and the file created afresh.
int openLockFile(const std::string& path) {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const int fd = ::open(path.c_str(), OPEN_FLAGS);
        if (fd >= 0) {
            struct stat status {};
            if (::fstat(fd, &status) != 0) {
                const int error = errno;
                ::close(fd);
                fail(error);
            }
            if (trusted(status)) {
                return fd;
            }
            ::close(fd);
            removeForeign(path);
            continue;
        }
        const int error = errno;
        if (error == ENOENT) {
            const int created = ::open(path.c_str(), OPEN_FLAGS | O_CREAT | O_EXCL, 0644);
            if (created >= 0) {
                return created;
            }
            if (errno != EEXIST) {
                fail(errno);
            }
            continue;
        }
        // A link, a folder, a socket: removed. A trusted file that cannot be opened stays,
        // since an instance may hold its lock.
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && trusted(status)) {
            fail(error);
        }
        removeForeign(path);
    }
    throw std::runtime_error(FAILED + path + " keeps being replaced");
}

}  // namespace

PidFileLock::PidFileLock(const std::string& path) : file_(openLockFile(path)) {
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) {
        fail(errno);
    }
    if ((status.st_mode & 07777) != 0644 && ::fchmod(file_.get(), 0644) != 0) {
        fail(errno);
    }
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("Another instance of application is running");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file_.get(), 0) != 0 || ::pwrite(file_.get(), pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        fail(errno);
    }
}

}  // namespace quilox
