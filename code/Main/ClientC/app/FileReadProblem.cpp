/*
 * Tells why a file cannot be read by opening it and reading one byte, since open() alone succeeds
 * on a directory.
 */
#include "app/FileReadProblem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quilox
{
std::string fileReadProblem(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    // Kept because close() may change errno.
    const int error = errno;
    ::close(fd);
    return got < 0 ? std::strerror(error) : std::string();
}
} // namespace quilox
