#include "PemFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace credwright {

void PemFileWriter::write(const std::filesystem::path& path, mode_t mode, const std::function<bool(BIO*)>& write,
                          const std::string& createFailure, const std::string& writeFailure) {
    const std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        throw std::runtime_error(createFailure);
    }
    const auto fail = [&](const std::string& message) {
        unlink(temporary.data());
        throw std::runtime_error(message);
    };
    if (fchmod(fd, mode) != 0) {
        close(fd);
        fail(createFailure);
    }
    BIO* bio = BIO_new_fd(fd, BIO_CLOSE);
    if (bio == nullptr) {
        close(fd);
        fail(createFailure);
    }
    bool written = write(bio) && BIO_flush(bio) == 1;
    written = written && fsync(fd) == 0;
    BIO_free_all(bio);  // closes fd
    if (!written) {
        fail(writeFailure);
    }
    if (std::rename(temporary.data(), path.c_str()) != 0) {
        fail(createFailure);
    }
}

}  // namespace credwright
