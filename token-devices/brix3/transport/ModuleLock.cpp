/*
 * Takes a write lock on the first byte of a shared file, polling until it is free. open must
 * succeed before lock, and close or the destructor drops both the descriptor and a held lock.
 */
#include "transport/ModuleLock.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brix3 {

namespace {

int setLock(int fd, short type, bool wait)
{
    // Zeroed because open-file-description locks require l_pid to be 0. The locked byte need not
    // exist, so an empty file works.
    struct flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
}

} // namespace

ModuleLock::~ModuleLock()
{
    close();
}

int ModuleLock::open(const std::string& folder, const std::string& name)
{
    close();
    const std::string path = folder + "/" + name;
    // Open an existing file without O_CREAT: sticky shared folders refuse O_CREAT on files of
    // other users (protected_regular).
    int fd = -1;
    // Another process may create the file between the two opens; the exclusive create then fails
    // with EEXIST and the next round opens that file. Three lost races end in EEXIST.
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST) {
                continue;
            }
        }
        if (fd < 0) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    // Every user of the token shares the file, whatever the creator's umask. Someone else's
    // file keeps its mode.
    struct stat info{};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0777) != 0666) {
        ::fchmod(fd, 0666);
    }
    mFd = fd;
    return 0;
}

int ModuleLock::lock(std::chrono::milliseconds wait, const std::function<bool()>& abandon)
{
    if (mFd < 0) {
        return EBADF;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        // Tried before the deadline is looked at, so a wait of zero still makes one attempt.
        // Locking again while held succeeds but does not nest: one unlock frees it.
        if (setLock(mFd, F_WRLCK, false) == 0) {
            mHeld = true;
            return 0;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            return errno;
        }
        if (abandon && abandon()) {
            return ECANCELED;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ETIMEDOUT;
        }
        std::this_thread::sleep_for(pause);
        // The pause doubles from 200 microseconds, through 400, 800, 1600 and 3200, and stays at
        // 5000. `abandon` is asked once per round, so a cancel is noticed after about one pause.
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

int ModuleLock::unlock()
{
    if (mFd < 0 || !mHeld) {
        return EPERM;
    }
    if (setLock(mFd, F_UNLCK, false) != 0) {
        return errno;
    }
    mHeld = false;
    return 0;
}

void ModuleLock::close()
{
    if (mFd >= 0) {
        // Closing the description frees a lock it holds.
        ::close(mFd);
        mFd = -1;
    }
    mHeld = false;
}

} // namespace Brix3
