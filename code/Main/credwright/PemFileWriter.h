#pragma once

#include <openssl/bio.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

namespace credwright {

// Replaces a file atomically: the PEM text is written to a temporary file created
// with the given mode in the same folder, flushed to disk and renamed over the target,
// so the target never exists half-written or with another mode.
class PemFileWriter {
public:
    // write returns false when OpenSSL could not write. The texts are the messages of
    // the two failure kinds: the file could not be made, or writing it failed.
    static void write(const std::filesystem::path& path, mode_t mode, const std::function<bool(BIO*)>& write,
                      const std::string& createFailure, const std::string& writeFailure);
};

}  // namespace credwright
