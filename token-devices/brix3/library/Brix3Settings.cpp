/*
 * Reads the issuer values from a small text file after checking the opened file itself. load()
 * clears both members, opens the path, checks type, owner, mode and size on the descriptor, then
 * parses line by line. The members are assigned at the end, so a failure at any step leaves both
 * unset.
 */
#include "library/Brix3Settings.h"

#include <Utilities/FileDescriptor.h>

#include <cerrno>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brix3 {

namespace {

constexpr std::size_t kMaxFileBytes = 4096;

bool printable(const std::string& text)
{
    // The range 0x21 to 0x7E excludes the space, so a value with an inner blank is refused. An
    // empty text passes here and fails the length checks in load().
    for (unsigned char c : text) {
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

int Brix3Settings::load(const std::string& path, uid_t owner)
{
    mHost.reset();
    mFactory.reset();
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link, which is
    // reported as EACCES.
    Utilities::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) {
        return errno == ENOENT ? ENOENT : EACCES;
    }
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_size > static_cast<off_t>(kMaxFileBytes)) {
        return EACCES;
    }
    std::string text(kMaxFileBytes, '\0');
    const ssize_t got = ::read(file.get(), text.data(), text.size());
    if (got < 0) {
        return EACCES;
    }
    text.resize(static_cast<std::size_t>(got));
    std::optional<std::array<unsigned char, 8>> host;
    std::optional<std::array<unsigned char, 8>> factory;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string entry = trimmed(line);
        if (entry.empty() || entry[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so a value may itself contain '='.
        const auto equals = entry.find('=');
        if (equals == std::string::npos) {
            return EINVAL;
        }
        const std::string key = trimmed(entry.substr(0, equals));
        const std::string value = trimmed(entry.substr(equals + 1));
        std::array<unsigned char, 8> bytes{};
        if (!printable(value)) {
            return EINVAL;
        }
        if (key == "HostIdentifier" && value.size() == 8) {
            value.copy(reinterpret_cast<char*>(bytes.data()), 8);
            host = bytes;
        } else if (key == "FactoryReference" && value.size() == 7) {
            // Seven characters are copied into eight zeroed bytes, so the last byte stays 0 as the
            // terminator.
            value.copy(reinterpret_cast<char*>(bytes.data()), 7);
            factory = bytes;
        } else {
            // An unknown key and a known key with a value of the wrong length both end here.
            return EINVAL;
        }
    }
    if (!host || !factory) {
        return EINVAL;
    }
    mHost = host;
    mFactory = factory;
    return 0;
}

} // namespace Brix3
