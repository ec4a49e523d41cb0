#include "VirtualToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <Poco/Exception.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "SecretText.h"
#include "TokenExceptions.h"
#include "Utilities/AtomicFile.h"
#include "Utilities/TextConversions.h"
#include "VirtualTokenCipher.h"
#include "VirtualTokenLayout.h"

namespace TokenLib {

namespace Layout = VirtualTokenLayout;
namespace Format = VirtualTokenCipher;

std::recursive_mutex VirtualToken::mMutex;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Plain bytes that are wiped when they go.
class SecretBuffer
{
public:
    explicit SecretBuffer(std::size_t size) : mBytes(size, 0) {}
    ~SecretBuffer() { OPENSSL_cleanse(mBytes.data(), mBytes.size()); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    unsigned char* data() { return mBytes.data(); }
    std::size_t size() const { return mBytes.size(); }

private:
    std::vector<unsigned char> mBytes;
};


void randomBytes(unsigned char* buffer, std::size_t length)
{
    if (RAND_bytes(buffer, static_cast<int>(length)) != 1) {
        const unsigned long error = ERR_get_error();
        char text[256];
        ERR_error_string_n(error, text, sizeof text);
        throw Poco::Exception(text, static_cast<int>(error));
    }
}

bool writeAllAt(int fd, const unsigned char* data, std::size_t length, std::size_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string narrowPath(const std::wstring& path) { return Utilities::to_utf8(path); }

} // namespace

VirtualToken::VirtualToken(const std::wstring& path) : mPath(path) {}

VirtualToken::~VirtualToken()
{
    Lock lock(mMutex);
    closeLocked();
}

void VirtualToken::create(const std::wstring& path, const Utilities::Binary& serial, const std::wstring& pin)
{
    if (serial.length() != Layout::serialSize)
        throw Poco::InvalidArgumentException("serial number must be 16 bytes");
    const SecretText pinUtf8(Format::pinBytes(pin));

    SecretBuffer image(Layout::fileSize);
    unsigned char* file = image.data();
    randomBytes(file, 1);
    const std::uint8_t seed = file[0];
    file[Layout::magicOffset] = 'V';
    file[Layout::magicOffset + 1] = 'T';
    file[Layout::versionOffset] = Layout::version;
    std::copy(serial.data(), serial.data() + serial.length(), file + Layout::serialOffset);
    randomBytes(file + Layout::saltOffset, Layout::saltSize);
    const Utilities::Binary key = Format::sessionKey(pinUtf8.get(), file + Layout::saltOffset);
    const auto check = Format::pinCheck(key);
    std::copy(check.begin(), check.end(), file + Layout::pinCheckOffset);
    Format::mess(Format::scrambleStart(seed, 1), file + 1, Layout::headerSize - 1);
    const Utilities::Binary checksum = Format::headerChecksum(file);
    std::copy(checksum.data(), checksum.data() + checksum.length(), file + Layout::checksumOffset);
    randomBytes(file + Layout::headerSize, Layout::fileSize - Layout::headerSize);

    const std::string name = narrowPath(path);
    // O_EXCL refuses an existing file and a symbolic link at the path alike.
    Utilities::FileDescriptor fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST)
            throw Poco::FileExistsException(name);
        throw Poco::OpenFileException(name, std::strerror(errno));
    }
    if (!writeAllAt(fd.get(), file, Layout::fileSize, 0) || ::fsync(fd.get()) != 0) {
        const int error = errno;
        fd.close();
        ::unlink(name.c_str());
        throw Poco::WriteFileException(name, std::strerror(error));
    }
}

bool VirtualToken::isOpen() const
{
    Lock lock(mMutex);
    return mFd >= 0;
}

bool VirtualToken::isLoggedIn() const
{
    Lock lock(mMutex);
    return mLoggedIn;
}

void VirtualToken::open(Channel, UserType, const Utilities::Binary&, Cipher)
{
    Lock lock(mMutex);
    if (mFd >= 0)
        return;
    const std::string name = narrowPath(mPath);
    if (name.empty() || name.find('\0') != std::string::npos)
        throw Poco::InvalidArgumentException("invalid virtual token path");
    if (::access(name.c_str(), F_OK) != 0) {
        if (errno == ENOENT)
            throw Poco::FileNotFoundException(name);
        throw Poco::InvalidArgumentException(name);
    }
    if (::access(name.c_str(), R_OK | W_OK) != 0)
        throw Poco::FileReadOnlyException(name);
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw Poco::OpenFileException(name, std::strerror(errno));
    mFd = fd;
    try {
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::size_t>(info.st_size) != Layout::fileSize)
            throw FileCorruptedException();
        verifyHeader();
    } catch (...) {
        closeFd();
        throw;
    }
}

void VirtualToken::verifyHeader()
{
    unsigned char header[Layout::headerSize];
    readAt(0, header, sizeof header);
    const Utilities::Binary checksum = Format::headerChecksum(header);
    if (!std::equal(checksum.data(), checksum.data() + checksum.length(), header + Layout::checksumOffset))
        throw FileCorruptedException();
    const std::uint8_t seed = header[Layout::seedOffset];
    Format::mess(Format::scrambleStart(seed, 1), header + 1, Layout::headerSize - 1);
    if (header[Layout::magicOffset] != 'V' || header[Layout::magicOffset + 1] != 'T')
        throw FileCorruptedException();
    if (header[Layout::versionOffset] != Layout::version)
        throw UnsupportedFileVersionException();
    mSeed = seed;
}

void VirtualToken::close()
{
    Lock lock(mMutex);
    closeLocked();
}

void VirtualToken::closeLocked()
{
    mLoggedIn = false;
    mSessionKey = Utilities::Binary();
    closeFd();
}

void VirtualToken::closeFd()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

void VirtualToken::requireOpen() const
{
    if (mFd < 0)
        throw TokenClosedException();
}

void VirtualToken::requireLogin() const
{
    requireOpen();
    if (!mLoggedIn)
        throw LoginRequiredException();
}

void VirtualToken::readAt(std::size_t offset, unsigned char* buffer, std::size_t length) const
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(mFd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Poco::ReadFileException(narrowPath(mPath), std::strerror(errno));
        if (n == 0)
            throw FileCorruptedException();
        done += static_cast<std::size_t>(n);
    }
}

void VirtualToken::writeAt(std::size_t offset, const unsigned char* data, std::size_t length)
{
    if (!writeAllAt(mFd, data, length, offset))
        throw Poco::WriteFileException(narrowPath(mPath), std::strerror(errno));
}

void VirtualToken::readScrambled(std::size_t offset, unsigned char* buffer, std::size_t length) const
{
    readAt(offset, buffer, length);
    Format::mess(Format::scrambleStart(mSeed, offset), buffer, length);
}

void VirtualToken::writeScrambled(std::size_t offset, const unsigned char* data, std::size_t length)
{
    std::vector<unsigned char> stored(data, data + length);
    Format::mess(Format::scrambleStart(mSeed, offset), stored.data(), length);
    writeAt(offset, stored.data(), length);
}

void VirtualToken::readEncrypted(std::size_t offset, unsigned char* buffer, std::size_t length) const
{
    readAt(offset, buffer, length);
    Format::ctr(mSessionKey, offset, buffer, length);
}

void VirtualToken::writeEncrypted(std::size_t offset, const unsigned char* data, std::size_t length)
{
    SecretBuffer stored(length);
    std::copy(data, data + length, stored.data());
    Format::ctr(mSessionKey, offset, stored.data(), length);
    writeAt(offset, stored.data(), length);
}

void VirtualToken::rewriteChecksum()
{
    unsigned char header[Layout::headerSize];
    readAt(0, header, sizeof header);
    const Utilities::Binary checksum = Format::headerChecksum(header);
    writeAt(Layout::checksumOffset, checksum.data(), checksum.length());
}

Utilities::Binary VirtualToken::deriveKey(const std::wstring& pin) const
{
    const SecretText pinUtf8(Format::pinBytes(pin));
    unsigned char salt[Layout::saltSize];
    readScrambled(Layout::saltOffset, salt, sizeof salt);
    return Format::sessionKey(pinUtf8.get(), salt);
}

void VirtualToken::login(UserType, const std::wstring& pin)
{
    Lock lock(mMutex);
    requireOpen();
    unsigned char stored[Layout::pinCheckSize];
    readScrambled(Layout::pinCheckOffset, stored, sizeof stored);
    Utilities::Binary key = deriveKey(pin);
    const auto check = Format::pinCheck(key);
    if (!std::equal(check.begin(), check.end(), stored))
        throw TokenException("The PIN is incorrect");
    mSessionKey = std::move(key);
    mLoggedIn = true;
}

void VirtualToken::logout()
{
    Lock lock(mMutex);
    mLoggedIn = false;
    mSessionKey = Utilities::Binary();
}

void VirtualToken::setName(const std::wstring& name)
{
    Lock lock(mMutex);
    requireOpen();
    const std::string utf8 = Utilities::to_utf8(name);
    if (utf8.size() > Layout::maxNameBytes || utf8.find('\0') != std::string::npos)
        throw Poco::InvalidArgumentException("token name longer than 31 UTF-8 bytes");
    unsigned char field[Layout::nameSize] = {};
    std::copy(utf8.begin(), utf8.end(), field);
    writeScrambled(Layout::nameOffset, field, sizeof field);
    rewriteChecksum();
    Token::setName(name);
}

void VirtualToken::initName()
{
    requireOpen();
    unsigned char field[Layout::nameSize];
    readScrambled(Layout::nameOffset, field, sizeof field);
    const auto end = std::find(field, field + sizeof field, 0);
    mName = Utilities::from_utf8(std::string(field, end));
}

void VirtualToken::initSerialNumber(const Utilities::Binary&)
{
    requireOpen();
    unsigned char serial[Layout::serialSize];
    readScrambled(Layout::serialOffset, serial, sizeof serial);
    mSerialNumber = Utilities::Binary(serial, sizeof serial);
}

VirtualToken::Area VirtualToken::areaOf(MemoryType memory)
{
    switch (memory) {
    case FreeMemory: return {Layout::freeOffset, Layout::freeSize, false};
    case DeveloperMemory: return {Layout::developerOffset, Layout::developerSize, false};
    case UserMemory: return {Layout::userOffset, Layout::userSize, true};
    default: throw Poco::NotImplementedException("memory type of no virtual token");
    }
}

VirtualToken::Area VirtualToken::accessibleArea(MemoryType memory, std::uint16_t offset, std::uint16_t length) const
{
    const Area area = areaOf(memory);
    // Summed in a wider type, so no 16-bit pair wraps past the check.
    if (std::size_t{offset} + length > area.size)
        throw Poco::OutOfMemoryException();
    if (area.encrypted)
        requireLogin();
    else
        requireOpen();
    return area;
}

void VirtualToken::readMemory(MemoryType memory, std::uint16_t offset, unsigned char* buffer,
                              std::uint16_t length, const Utilities::Binary&)
{
    Lock lock(mMutex);
    const Area area = accessibleArea(memory, offset, length);
    if (area.encrypted)
        readEncrypted(area.offset + offset, buffer, length);
    else
        readScrambled(area.offset + offset, buffer, length);
}

void VirtualToken::writeMemory(MemoryType memory, std::uint16_t offset, const unsigned char* data,
                               std::uint16_t length, const Utilities::Binary&)
{
    Lock lock(mMutex);
    const Area area = accessibleArea(memory, offset, length);
    if (area.encrypted)
        writeEncrypted(area.offset + offset, data, length);
    else
        writeScrambled(area.offset + offset, data, length);
}

void VirtualToken::setKey(Access, std::uint8_t index, const Utilities::Binary& key, Cipher)
{
    Lock lock(mMutex);
    requireLogin();
    if (index >= Layout::keySlotCount)
        throw Poco::OutOfMemoryException();
    if (key.length() > Layout::keySlotSize)
        throw Poco::InvalidArgumentException("key longer than 32 bytes");
    SecretBuffer slot(Layout::keySlotSize);
    std::copy(key.data(), key.data() + key.length(), slot.data());
    writeEncrypted(Layout::keySlotsOffset + Layout::keySlotSize * index, slot.data(), slot.size());
}

void VirtualToken::wipeKey(Access access, std::uint8_t index)
{
    setKey(access, index, Utilities::Binary(Layout::keySlotSize, 0), Crypto::CipherEngine::Null);
}

Utilities::Binary VirtualToken::readSlot(std::uint8_t index) const
{
    if (index >= Layout::keySlotCount)
        throw Poco::OutOfMemoryException();
    Utilities::Binary slot(Layout::keySlotSize, 0);
    readEncrypted(Layout::keySlotsOffset + Layout::keySlotSize * index, slot.data(), slot.length());
    return slot;
}

void VirtualToken::run(bool encrypting, Cipher cipher, std::uint8_t index, const Utilities::Binary& iv,
                       const unsigned char* in, std::uint16_t length, unsigned char* out,
                       std::uint16_t& outLength)
{
    Lock lock(mMutex);
    requireLogin();
    const Utilities::Binary slot = readSlot(index);
    auto engine = Crypto::CipherEngine::create(cipher);
    engine->setPaddingState(false);
    engine->setKey(slot);
    const int written = encrypting ? engine->encrypt(in, length, out, iv) : engine->decrypt(in, length, out, iv);
    outLength = static_cast<std::uint16_t>(written);
}

void VirtualToken::encrypt(Cipher cipher, KeyType, std::uint8_t index, const Utilities::Binary& iv,
                           const unsigned char* in, std::uint16_t length, unsigned char* out,
                           std::uint16_t& outLength)
{
    run(true, cipher, index, iv, in, length, out, outLength);
}

void VirtualToken::decrypt(Cipher cipher, KeyType, std::uint8_t index, const Utilities::Binary& iv,
                           const unsigned char* in, std::uint16_t length, unsigned char* out,
                           std::uint16_t& outLength)
{
    run(false, cipher, index, iv, in, length, out, outLength);
}

void VirtualToken::setAutoLogin(const std::wstring& pin, const Utilities::Binary& key)
{
    Lock lock(mMutex);
    requireOpen();
    const SecretText pinUtf8(Format::pinBytes(pin));
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Cbc);
    engine->setKey(key);
    SecretBuffer record(Layout::autoLoginSize);
    const int length = engine->encrypt(reinterpret_cast<const unsigned char*>(pinUtf8.get().data()),
                                       static_cast<int>(pinUtf8.get().size()), record.data() + 2,
                                       Utilities::Binary(16, 0));
    record.data()[0] = 1;
    record.data()[1] = static_cast<unsigned char>(length);
    writeScrambled(Layout::autoLoginOffset, record.data(), record.size());
    rewriteChecksum();
}

void VirtualToken::resetAutoLogin()
{
    Lock lock(mMutex);
    requireOpen();
    const unsigned char record[Layout::autoLoginSize] = {};
    writeScrambled(Layout::autoLoginOffset, record, sizeof record);
    rewriteChecksum();
}

bool VirtualToken::isAutoLogin()
{
    Lock lock(mMutex);
    requireOpen();
    unsigned char flag = 0;
    readScrambled(Layout::autoLoginOffset, &flag, 1);
    return flag != 0;
}

void VirtualToken::autoLogin(const Utilities::Binary& key)
{
    Lock lock(mMutex);
    requireOpen();
    SecretBuffer record(Layout::autoLoginSize);
    readScrambled(Layout::autoLoginOffset, record.data(), record.size());
    const std::size_t length = record.data()[1];
    if (length == 0 || length > Layout::maxAutoLoginCiphertext || length % 16 != 0)
        throw FileCorruptedException("auto-login record damaged");
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Cbc);
    engine->setKey(key);
    SecretBuffer plain(Layout::maxAutoLoginCiphertext);
    const int pinLength = engine->decrypt(record.data() + 2, static_cast<int>(length), plain.data(),
                                          Utilities::Binary(16, 0));
    const SecretText pinUtf8(std::string(reinterpret_cast<const char*>(plain.data()),
                                         static_cast<std::size_t>(pinLength)));
    std::wstring pin = Utilities::from_utf8(pinUtf8.get());
    try {
        login(User, pin);
    } catch (...) {
        OPENSSL_cleanse(pin.data(), pin.size() * sizeof(wchar_t));
        throw;
    }
    OPENSSL_cleanse(pin.data(), pin.size() * sizeof(wchar_t));
}

void VirtualToken::changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin)
{
    Lock lock(mMutex);
    const bool wasOpen = mFd >= 0;
    const bool wasLoggedIn = mLoggedIn;
    const Utilities::Binary previousKey = mSessionKey;
    // Puts the token back as the caller had it.
    auto restore = [&](const Utilities::Binary& key) {
        if (!wasOpen) {
            closeLocked();
        } else if (wasLoggedIn) {
            mSessionKey = key;
            mLoggedIn = true;
        } else {
            mLoggedIn = false;
            mSessionKey = Utilities::Binary();
        }
    };
    try {
        open(Plain, user, Utilities::Binary(), Crypto::CipherEngine::Null);
        login(user, oldPin);
        const Utilities::Binary newKey = deriveKey(newPin);

        // The new file is built whole in memory and replaces the old one in one rename.
        SecretBuffer image(Layout::fileSize);
        unsigned char* file = image.data();
        readAt(0, file, Layout::fileSize);
        Format::ctr(mSessionKey, Layout::keySlotsOffset, file + Layout::keySlotsOffset, Layout::keySlotsSize);
        Format::ctr(mSessionKey, Layout::userOffset, file + Layout::userOffset, Layout::userSize);
        Format::ctr(newKey, Layout::keySlotsOffset, file + Layout::keySlotsOffset, Layout::keySlotsSize);
        Format::ctr(newKey, Layout::userOffset, file + Layout::userOffset, Layout::userSize);
        auto check = Format::pinCheck(newKey);
        Format::mess(Format::scrambleStart(mSeed, Layout::pinCheckOffset), check.data(), check.size());
        std::copy(check.begin(), check.end(), file + Layout::pinCheckOffset);
        const Utilities::Binary checksum = Format::headerChecksum(file);
        std::copy(checksum.data(), checksum.data() + checksum.length(), file + Layout::checksumOffset);

        Utilities::AtomicFileOptions options;
        options.followLink = true;
        const std::string name = narrowPath(mPath);
        try {
            Utilities::replaceFileAtomically(name, file, Layout::fileSize, options);
        } catch (const Utilities::AtomicFileError& error) {
            throw Poco::WriteFileException("cannot replace the virtual token file", error.what());
        }
        closeFd();
        const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            throw Poco::OpenFileException(name, std::strerror(errno));
        mFd = fd;
        restore(newKey);
    } catch (...) {
        restore(previousKey);
        throw;
    }
}

} // namespace TokenLib
