#include "hosts/HostsFile.h"

#include "Utilities/AtomicFile.h"
#include "Utilities/FileDescriptor.h"
#include "hosts/HostsFileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quilox {
namespace {

std::string systemError(int error) {
    return std::string(std::strerror(error)) + " (Code: " + std::to_string(error) + ")";
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

HostsFile::HostsFile(std::string path, std::string backupPath)
    : hostsFilePath_(std::move(path)), backupFilePath_(std::move(backupPath)) {}

std::string HostsFile::read() const {
    const std::string refused = "The hosts file " + hostsFilePath_ + " is left as it is: ";
    // Non-blocking, so a FIFO in its place cannot hold the agent up.
    Utilities::FileDescriptor file(::open(hostsFilePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return "";
        }
        throw std::runtime_error(refused + "it cannot be opened: " + systemError(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw std::runtime_error(refused + "it cannot be examined: " + systemError(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error(refused + "it is not a regular file.");
    }
    const std::string tooLarge = refused + "it is larger than " + std::to_string(HostsFileText::MAX_SIZE) + " bytes.";
    if (status.st_size > static_cast<off_t>(HostsFileText::MAX_SIZE)) {
        throw std::runtime_error(tooLarge);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw std::runtime_error(refused + "it cannot be read: " + systemError(errno));
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > HostsFileText::MAX_SIZE) {
            throw std::runtime_error(tooLarge);
        }
    }
    return text;
}

void HostsFile::writeHostsFile(const std::string& text) const {
    Utilities::AtomicFileOptions options;
    options.mode = 0644;
    options.followLink = true;
    try {
        Utilities::replaceFileAtomically(hostsFilePath_, text.data(), text.size(), options);
    } catch (const Utilities::AtomicFileError& e) {
        if (e.step() == Utilities::AtomicFileError::Step::Rename && (e.error() == EBUSY || e.error() == EXDEV)) {
            writeInPlace(text);
            return;
        }
        throw std::runtime_error("Error in updating the hosts file " + hostsFilePath_ + ": " + e.what());
    }
}

void HostsFile::writeInPlace(const std::string& text) const {
    const std::string failed = "Error in updating the hosts file " + hostsFilePath_ + " in place: ";
    Utilities::FileDescriptor file(::open(hostsFilePath_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        throw std::runtime_error(failed + systemError(errno));
    }
    if (!writeAll(file.get(), text) || ::ftruncate(file.get(), static_cast<off_t>(text.size())) != 0 ||
        ::fsync(file.get()) != 0 || !file.close()) {
        throw std::runtime_error(failed + systemError(errno));
    }
}

std::string HostsFile::writeBackup(const std::string& text) const {
    Utilities::AtomicFileOptions options;
    options.mode = 0644;
    options.forceMode = true;
    try {
        Utilities::replaceFileAtomically(backupFilePath_, text.data(), text.size(), options);
    } catch (const Utilities::AtomicFileError& e) {
        return std::string("Failed[") + e.what() + "]";
    }
    return "Ok";
}

}  // namespace quilox
