/*
 * Loads a 16-byte key from a file that holds it as 32 hexadecimal digits. The reader opens the
 * file, checks its type, owner and mode, collects a bounded amount of text and hands that to the
 * parser, which can also be used alone. Temporary copies of the text are wiped once they have been
 * used, and a failed read leaves an explanation in the reason argument.
 */
#include "PredefinedPolicyKey.h"

#include <Utilities/FileDescriptor.h>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char can hold.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

std::optional<PredefinedPolicyKeyBytes> parsePredefinedPolicyKey(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    PredefinedPolicyKeyBytes key{};
    // The exact length check also keeps the indexing below within the trimmed text. White space
    // between digits is not skipped, so it makes the key invalid.
    if (last - first != 2 * key.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexValue(text[first + 2 * i]);
        const int low = hexValue(text[first + 2 * i + 1]);
        if (high < 0 || low < 0) {
            // Bytes decoded before the bad digit are already part of a key, so they are wiped too.
            OPENSSL_cleanse(key.data(), key.size());
            return std::nullopt;
        }
        key[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return key;
}

std::optional<PredefinedPolicyKeyBytes> readPredefinedPolicyKey(const std::string& path,
                                                                std::string& reason) {
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting on a FIFO before the type check can reject it.
    Utilities::FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        reason = path + " cannot be opened: " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // Checking the open descriptor rather than the path ties the answer to the very file that is
    // read next.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        reason = path + " must be a regular file owned by root with no access for group or others";
        return std::nullopt;
    }
    char text[128];
    std::size_t used = 0;
    while (used < sizeof text) {
        const ssize_t n = read(fd.get(), text + used, sizeof text - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    // A completely filled buffer may mean there is more to read, so it counts as empty and the
    // parse fails; at most 127 bytes are accepted, white space included.
    std::string content(text, used < sizeof text ? used : 0);
    OPENSSL_cleanse(text, sizeof text);
    auto key = parsePredefinedPolicyKey(content);
    OPENSSL_cleanse(content.data(), content.size());
    if (!key) {
        reason = path + " does not hold a key of 32 hexadecimal digits";
    }
    return key;
}
