/*
 * Reads a small secret that only root may access and reports the outcome as a status with a
 * reason. It opens the path, checks the open descriptor, reads through a temporary buffer and
 * wipes that buffer on the way out; the destructor wipes the text handed to the caller.
 */
#include "Utilities/RootOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "Utilities/FileDescriptor.h"

namespace Utilities {

RootOnlyFile::~RootOnlyFile()
{
    OPENSSL_cleanse(&text[0], text.size());
}

RootOnlyFile RootOnlyFile::read(const std::string& path, std::size_t maxBytes)
{
    RootOnlyFile result;
    // O_NOFOLLOW makes open fail with ELOOP on a final symbolic link, and O_NONBLOCK keeps it from
    // hanging on a FIFO before the type check.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
    {
        result.status = errno == ENOENT ? Status::Missing : (errno == ELOOP ? Status::Unsafe : Status::Failed);
        result.reason = path + " cannot be opened: " + std::strerror(errno);
        return result;
    }
    struct stat st {};
    // Checking the descriptor rather than the path ensures that the file checked is the file read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    {
        result.status = Status::Unsafe;
        result.reason = path + " must be a regular file owned by root with no access for group or others";
        return result;
    }
    // The extra byte tells a full file from an oversized one: with maxBytes 16, reading 17 bytes
    // means TooLarge.
    std::vector<char> buffer(maxBytes + 1);
    std::size_t used = 0;
    while (used < buffer.size())
    {
        const ssize_t n = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            OPENSSL_cleanse(buffer.data(), buffer.size());
            result.status = Status::Failed;
            result.reason = path + " cannot be read: " + std::strerror(errno);
            return result;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > maxBytes)
    {
        result.status = Status::TooLarge;
        result.reason = path + " holds more than " + std::to_string(maxBytes) + " bytes";
    }
    else
    {
        result.text.reserve(used);
        result.text.assign(buffer.data(), used);
        result.status = Status::Read;
    }
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return result;
}

} // namespace Utilities
