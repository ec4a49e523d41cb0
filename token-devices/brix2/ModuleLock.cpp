#include "ModuleLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brix2 {

ModuleLock::ModuleLock(const Brix2Environment& environment) : mEnvironment(environment) {}

ModuleLock::~ModuleLock()
{
    close();
}

int ModuleLock::open(int number)
{
    close();
    std::string path = mEnvironment.lockDirectory;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "BrixModuleService" + std::to_string(number);

    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd >= 0) {
        // The umask may have cut the mode: set it as a whole.
        if (::fchmod(fd, 0660) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
    } else if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return errno;
    mFd = fd;
    return 0;
}

int ModuleLock::setLock(short type)
{
    struct flock request{};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    return ::fcntl(mFd, F_OFD_SETLK, &request) == 0 ? 0 : errno;
}

int ModuleLock::lock()
{
    if (mFd < 0)
        return EBADF;
    if (mLocked)
        return EDEADLK;
    const auto deadline = mEnvironment.sys->now() + mEnvironment.lockWait;
    for (;;) {
        const int error = setLock(F_WRLCK);
        if (error == 0) {
            mLocked = true;
            return 0;
        }
        if (error != EAGAIN && error != EACCES && error != EINTR)
            return error;
        if (mEnvironment.sys->now() >= deadline)
            return ETIMEDOUT;
        mEnvironment.sys->pause(mEnvironment.lockRetry);
    }
}

int ModuleLock::unlock()
{
    if (!mLocked)
        return 0;
    const int error = setLock(F_UNLCK);
    if (error == 0)
        mLocked = false;
    return error;
}

void ModuleLock::close()
{
    if (mFd >= 0) {
        // Closing the only descriptor of the description frees the claim too.
        ::close(mFd);
        mFd = -1;
    }
    mLocked = false;
}

} // namespace Brix2
