#include "plugins/TrustedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace crlib {

int openTrustedFile(const char* path, mode_t forbidden) {
    // O_NONBLOCK keeps a FIFO planted at the path from stalling the open; it is dropped again.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & forbidden) != 0) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

}  // namespace crlib
