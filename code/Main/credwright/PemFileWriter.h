#pragma once

#include <openssl/bio.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

namespace credwright {

// Replaces a file atomically with PEM text: the target gets the given mode and never
// exists half-written or with another mode.
class PemFileWriter {
public:
    // write returns false when OpenSSL could not write. The texts are the messages of
    // the two failure kinds: the file could not be made, or writing it failed.
    static void write(const std::filesystem::path& path, mode_t mode, const std::function<bool(BIO*)>& write,
                      const std::string& createFailure, const std::string& writeFailure);
};

}  // namespace credwright
