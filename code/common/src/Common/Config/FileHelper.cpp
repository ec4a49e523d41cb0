#include "Config/FileHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <boost/filesystem.hpp>

#include "Utilities/FileDescriptor.h"
#include "Utilities/TextConversions.h"

namespace fs = boost::filesystem;

namespace
{
const char* const kSelfExecutableLink = "/proc/self/exe";
const size_t kLinkBufferSize = 256;
const unsigned int kApplicationPathCapacity = 260;

fs::path toPath(const std::wstring& path)
{
    return fs::path(Utilities::to_utf8(path));
}

std::wstring toWide(const fs::path& path)
{
    return Utilities::from_utf8(path.string());
}
} // namespace

namespace quilox
{
bool GetModuleFileNameW(void* /*module*/, wchar_t* buffer, unsigned int capacity)
{
    char target[kLinkBufferSize];
    const ssize_t length = ::readlink(kSelfExecutableLink, target, sizeof(target));
    if (length < 0)
    {
        std::perror("resolving symlink /proc/self/exe");
        return false;
    }
    if (static_cast<size_t>(length) >= capacity || static_cast<size_t>(length) >= sizeof(target))
    {
        std::fputs("Path too long.\n", stderr);
        return false;
    }
    const std::wstring wide = Utilities::from_utf8(std::string(target, static_cast<size_t>(length)));
    if (wide.empty() && length > 0)
    {
        return false;
    }
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return true;
}

bool FileHelper::exists(const std::string& path)
{
    return fs::exists(fs::path(path));
}

bool FileHelper::isDirectory(const std::string& path)
{
    return fs::is_directory(fs::path(path));
}

bool FileHelper::createDirectory(const std::string& path)
{
    const fs::path directory(path);
    if (fs::is_directory(directory))
    {
        return true;
    }
    return fs::create_directories(directory);
}

std::wstring FileHelper::getApplicationPath()
{
    wchar_t buffer[kApplicationPathCapacity];
    if (!GetModuleFileNameW(nullptr, buffer, kApplicationPathCapacity))
    {
        throw std::runtime_error("Cannot find application.");
    }
    return std::wstring(buffer);
}

std::wstring FileHelper::getApplicationBaseName(bool /*flag*/)
{
    return extractBaseName(getApplicationPath());
}

std::wstring FileHelper::getApplicationDirectory()
{
    return extractDirectory(getApplicationPath());
}

void FileHelper::setCurrentDirectoryToApplicationDirectory()
{
    fs::current_path(toPath(getApplicationDirectory()));
}

std::wstring FileHelper::extractFileName(const std::wstring& path)
{
    return toWide(toPath(path).filename());
}

std::wstring FileHelper::extractBaseName(const std::wstring& path)
{
    return toWide(toPath(path).stem());
}

std::wstring FileHelper::extractExtension(const std::wstring& path)
{
    return toWide(toPath(path).extension());
}

std::wstring FileHelper::extractDirectory(const std::wstring& path)
{
    const fs::path source = toPath(path);
    std::wstring directory = source.has_stem() ? toWide(source.parent_path()) : path;
    return addBackslashToEndOfDirectory(directory);
}

std::wstring FileHelper::addBackslashToEndOfDirectory(const std::wstring& path)
{
    if (path.empty() || path.back() == L'/')
    {
        return path;
    }
    return path + L'/';
}

bool FileHelper::hasFile(const std::wstring& directory, const std::wstring& name)
{
    const fs::path folder = toPath(directory);
    if (!fs::is_directory(folder))
    {
        return false;
    }
    const fs::path wanted = toPath(name);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        if (entry.path().filename() == wanted && fs::is_regular_file(entry.status()))
        {
            return true;
        }
    }
    return false;
}

std::wstring FileHelper::findFileRecursively(const std::wstring& start, const std::wstring& name)
{
    fs::path current = toPath(start);
    while (current.has_parent_path())
    {
        const std::wstring directory = toWide(current);
        if (hasFile(directory, name))
        {
            return toWide(current / toPath(name));
        }
        current = current.parent_path();
    }
    return std::wstring();
}

std::vector<std::string> FileHelper::getFileNamesDirectory(const std::string& directory,
                                                           const std::string& extension)
{
    const fs::path folder(directory);
    if (!fs::is_directory(folder))
    {
        throw std::runtime_error("Path " + directory + " does not exist.");
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        if (!fs::is_regular_file(entry.status()))
        {
            continue;
        }
        if (!extension.empty() && entry.path().extension().string() != extension)
        {
            continue;
        }
        names.push_back((folder / entry.path().filename()).string());
    }
    return names;
}

Utilities::Binary FileHelper::readFileContent(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; only regular files are read.
    const Utilities::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status;
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        return Utilities::Binary();
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > std::numeric_limits<std::uint32_t>::max())
    {
        throw std::runtime_error("File " + path + " is too large to read.");
    }
    Utilities::Binary content(static_cast<unsigned int>(size), 0);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t count = ::read(file.get(), content.data() + done, size - done);
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            break;
        }
        done += static_cast<size_t>(count);
    }
    if (done < size)
    {
        content.resize(static_cast<unsigned int>(done), 0, true);
    }
    return content;
}
} // namespace quilox
