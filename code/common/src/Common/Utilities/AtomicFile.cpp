#include "Utilities/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <Poco/Exception.h>

#include "Utilities/Binary.h"
#include "Utilities/FileDescriptor.h"

namespace Utilities {
namespace {

using Step = AtomicFileError::Step;

[[noreturn]] void fail(Step step, const std::string& what, int error)
{
    throw AtomicFileError(step, what + ": " + std::strerror(error), error);
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t count = ::write(fd, data + done, size - done);
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            if (count == 0)
            {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::string randomSuffix()
{
    try
    {
        return Binary(6).toHexString();
    }
    catch (const Poco::Exception& e)
    {
        throw AtomicFileError(Step::Prepare, "no random name for a temporary file: " + e.displayText());
    }
}

// The file to replace: the path itself or, when following links, the file a link names.
// keep is set, and existing filled, when the file is there and its mode and owner are to be kept.
std::string targetOf(const std::string& path, const AtomicFileOptions& options, bool& keep, struct stat& existing)
{
    keep = false;
    std::string target = path;
    if (options.followLink)
    {
        struct stat link;
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) == nullptr)
            {
                fail(Step::Prepare, "cannot resolve " + path, errno);
            }
            target = resolved;
        }
    }
    if (options.forceMode)
    {
        return target;
    }
    if (::lstat(target.c_str(), &existing) != 0)
    {
        if (errno != ENOENT)
        {
            fail(Step::Prepare, "cannot examine " + target, errno);
        }
        return target;
    }
    if (!S_ISREG(existing.st_mode))
    {
        throw AtomicFileError(Step::Prepare, target + " is not a regular file");
    }
    // Replacing by rename needs only the folder's permission; keep the file's own rule.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    {
        fail(Step::Prepare, "cannot write " + target, errno);
    }
    keep = true;
    return target;
}

// Overwrites the existing file itself. The new bytes go in before the file is cut to their
// length, so an interrupted write never leaves it shorter than the new content.
void writeInPlace(const std::string& target, const char* data, std::size_t size, const struct stat& existing)
{
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
    {
        fail(Step::Prepare, "cannot open " + target, errno);
    }
    struct stat opened;
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != existing.st_dev ||
        opened.st_ino != existing.st_ino)
    {
        throw AtomicFileError(Step::Prepare, target + " changed while it was being replaced");
    }
    if (!writeAll(file.get(), data, size))
    {
        fail(Step::Write, "cannot write " + target, errno);
    }
    if (::fsync(file.get()) != 0)
    {
        fail(Step::Write, "cannot sync " + target, errno);
    }
    if (::ftruncate(file.get(), static_cast<off_t>(size)) != 0)
    {
        fail(Step::Write, "cannot truncate " + target, errno);
    }
    if (::fsync(file.get()) != 0)
    {
        fail(Step::Write, "cannot sync " + target, errno);
    }
    if (!file.close())
    {
        fail(Step::Write, "cannot close " + target, errno);
    }
}

} // namespace

void replaceFileAtomically(const std::string& path, const void* data, std::size_t size,
                           const AtomicFileOptions& options)
{
    bool keep = false;
    struct stat existing{};
    const std::string target = targetOf(path, options, keep, existing);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string temporary = folder + "/." + name + "." + randomSuffix();

    // A file made only to be renamed starts private; it gets its final mode before it is written.
    const bool restrictive = keep || options.forceMode;
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                               restrictive ? 0600 : options.mode));
    if (file.get() < 0)
    {
        const int error = errno;
        if (keep && options.inPlaceFallback)
        {
            writeInPlace(target, static_cast<const char*>(data), size, existing);
            return;
        }
        fail(Step::Prepare, "cannot create " + temporary, error);
    }
    const auto abandon = [&](Step step, const std::string& what) {
        const int error = errno;
        file.close();
        ::unlink(temporary.c_str());
        fail(step, what, error);
    };
    // The temporary gets its final mode and owner before anything is written to it.
    if (keep && ::fchown(file.get(), existing.st_uid, existing.st_gid) != 0)
    {
        abandon(Step::Prepare, "cannot keep the owner of " + target);
    }
    const mode_t mode = options.forceMode ? options.mode : existing.st_mode;
    if ((keep || options.forceMode) && ::fchmod(file.get(), mode & 07777) != 0)
    {
        abandon(Step::Prepare, "cannot set the mode of " + temporary);
    }
    if (!writeAll(file.get(), static_cast<const char*>(data), size))
    {
        abandon(Step::Write, "cannot write " + temporary);
    }
    if (::fsync(file.get()) != 0)
    {
        abandon(Step::Write, "cannot sync " + temporary);
    }
    if (!file.close())
    {
        abandon(Step::Write, "cannot close " + temporary);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
    {
        abandon(Step::Rename, "cannot rename " + temporary + " to " + target);
    }
    // The new content is in place; syncing the folder makes the rename last.
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
    {
        (void)::fsync(directory.get());
    }
}

} // namespace Utilities
