#include "Brix2Settings.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include "Utilities/FileDescriptor.h"

namespace Brix2 {
namespace {

constexpr std::size_t kMaxFileSize = 4096;

void trimRange(const std::string& text, std::size_t& begin, std::size_t& end)
{
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parseBlock(const char* text, std::size_t length, Block& block)
{
    if (length != 32)
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        block[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

} // namespace

Brix2Settings::~Brix2Settings()
{
    wipe();
}

void Brix2Settings::wipe()
{
    OPENSSL_cleanse(mDerivation.data(), mDerivation.size());
    OPENSSL_cleanse(mUserKey.data(), mUserKey.size());
    mLoaded = false;
}

int Brix2Settings::load(const std::string& path, uid_t owner)
{
    if (mLoaded)
        return 0;
    Utilities::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return errno == ENOENT ? ENOENT : (errno == ELOOP ? EACCES : errno);
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode) || info.st_uid != owner || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return EACCES;
    if (info.st_size > static_cast<off_t>(kMaxFileSize))
        return EINVAL;

    std::string text(kMaxFileSize, '\0');
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), &text[used], text.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            OPENSSL_cleanse(&text[0], text.size());
            return errno;
        }
        if (n == 0 || used + static_cast<std::size_t>(n) == text.size()) {
            used += static_cast<std::size_t>(n);
            break;
        }
        used += static_cast<std::size_t>(n);
    }

    // Parsed in place: no copy of a key value is left behind in freed memory.
    bool haveDerivation = false;
    bool haveUserKey = false;
    bool malformed = false;
    std::size_t start = 0;
    while (start < used) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos || end > used)
            end = used;
        std::size_t lineStart = start;
        std::size_t lineEnd = end;
        start = end + 1;
        trimRange(text, lineStart, lineEnd);
        if (lineStart == lineEnd || text[lineStart] == '#' || text[lineStart] == ';')
            continue;
        const std::size_t equals = text.find('=', lineStart);
        if (equals == std::string::npos || equals >= lineEnd) {
            malformed = true;
            continue;
        }
        std::size_t keyStart = lineStart, keyEnd = equals;
        std::size_t valueStart = equals + 1, valueEnd = lineEnd;
        trimRange(text, keyStart, keyEnd);
        trimRange(text, valueStart, valueEnd);
        const std::string key = text.substr(keyStart, keyEnd - keyStart);
        if (key == "DerivationBlock")
            haveDerivation = parseBlock(text.data() + valueStart, valueEnd - valueStart, mDerivation);
        else if (key == "UserMemoryKey")
            haveUserKey = parseBlock(text.data() + valueStart, valueEnd - valueStart, mUserKey);
    }
    OPENSSL_cleanse(&text[0], text.size());
    if (malformed || !haveDerivation || !haveUserKey) {
        wipe();
        return EINVAL;
    }
    mLoaded = true;
    return 0;
}

} // namespace Brix2
