/*
 * Stores policy records in one encrypted file and reads them back. write turns the records into a
 * byte image, encrypts it and replaces the file; read loads the file, has decrypt check and open
 * it, and copies the bytes back into records. The password is loaded once, at construction, and
 * without one neither direction works. Failures are reported to the log sink and show as false, 0
 * or an empty list. Buffers that held plain records are wiped after use, as are the password and
 * the kept policies on destruction.
 */
#include "policies/SystemPolicyRepository.h"

#include "policies/SSCrypto.h"

#include <Config/FilesPathHandler.h>
#include <Utilities/AtomicFile.h>
#include <Utilities/FileDescriptor.h>
#include <Utilities/RootOnlyFile.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Writes the low byte first whatever the host's byte order, so the header fields read the same
// everywhere.
void writeLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void writeLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t readLe32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before the shift; a plain uint8_t would become a signed
    // int, and 0x80 << 24 does not fit in one.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// OPENSSL_cleanse is used because the compiler may drop an ordinary memset on memory that is not
// read again. It must come before clear(), which sets the size to 0.
void wipe(std::vector<std::uint8_t>& bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

}  // namespace

// loadPassword runs before any member is set up, so it is given the sink as an argument instead of
// using log_.
SystemPolicyRepository::SystemPolicyRepository(LogSink log)
    : SystemPolicyRepository(FilesPathHandler::getModernPolicyFileName(), loadPassword(passwordFile, log), log) {}

SystemPolicyRepository::SystemPolicyRepository(std::string path, std::optional<std::string> password, LogSink log)
    : log_(std::move(log)), path_(std::move(path)), password_(std::move(password)) {}

SystemPolicyRepository::~SystemPolicyRepository() {
    if (password_) OPENSSL_cleanse(&(*password_)[0], password_->size());
    for (auto& policy : policies_) policy.wipeKeys();
}

void SystemPolicyRepository::report(const LogSink& log, spdlog::level::level_enum level, const std::string& text) {
    if (log) {
        log(level, text);
    } else {
        spdlog::log(level, text);
    }
}

// A missing file selects factoryPassword, but a file that is present and cannot be used gives no
// password at all. The latter does not fall back, so the store stays closed until the file is put
// right.
std::optional<std::string> SystemPolicyRepository::loadPassword(const std::string& path, const LogSink& log) {
    // The two extra bytes leave room for a line ending after a password of full length; the limit
    // itself is tested once the ending is stripped.
    auto file = Utilities::RootOnlyFile::read(path, SSCrypto::passwordLimit + 2);
    switch (file.status) {
    case Utilities::RootOnlyFile::Status::Missing:
        return std::string(factoryPassword);
    case Utilities::RootOnlyFile::Status::Read:
        break;
    default:
        report(log, spdlog::level::err, "Policy store password not used: " + file.reason);
        return std::nullopt;
    }
    std::string password = file.text;
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (password.empty() || password.size() > SSCrypto::passwordLimit) {
        OPENSSL_cleanse(&password[0], password.size());
        report(log, spdlog::level::err,
               fmt::format("Policy store password not used: {} must hold 1 to {} bytes", path,
                           SSCrypto::passwordLimit));
        return std::nullopt;
    }
    return password;
}

std::size_t SystemPolicyRepository::calcEncSize(std::size_t length) {
    // Rounds up to whole 16-byte blocks and adds 32: 100 bytes give 127 / 16 = 7 blocks, 112 + 32
    // = 144, and 0 bytes give 48.
    return (length + 27) / 16 * 16 + 32;
}

// Returns the size of the image in out, or 0 with out empty on failure. The data is encrypted
// behind a small head that carries its length, which decrypt later compares with what it gets
// back.
std::size_t SystemPolicyRepository::encrypt(const std::uint8_t* data, std::size_t length,
                                            std::vector<std::uint8_t>& out) {
    out.clear();
    if (!password_ || length > fileLimit) return 0;
    std::vector<std::uint8_t> body(bodyHeadSize + length, 0);
    writeLe32(body.data(), static_cast<std::uint32_t>(length));
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (length > 0) std::memcpy(body.data() + bodyHeadSize, data, length);
    SSCrypto crypto(*password_);
    char storeMagic[SSCrypto::magicSize] = {};
    std::memcpy(storeMagic, magic, std::strlen(magic));
    const bool ok = crypto.encrypt(body.data(), body.size(), out, storeMagic);
    // Wiped before the result is looked at, so the plain copy goes on failure as well.
    wipe(body);
    if (!ok) {
        report(spdlog::level::err, fmt::format("Policy store not encrypted: {}", crypto.lastError()));
        out.clear();
        return 0;
    }
    // These header fields are filled in last because the total size is known only after
    // encryption. getPacketSize reads it back from offset 12.
    writeLe16(out.data() + 8, formatNumber);
    writeLe32(out.data() + 12, static_cast<std::uint32_t>(out.size()));
    return out.size();
}

std::uint32_t SystemPolicyRepository::getPacketSize(const std::uint8_t* buffer, std::size_t length) {
    // The size field occupies bytes 12 to 15, so fewer than 16 bytes cannot hold it. The result 0
    // also stands for a buffer with another magic.
    if (length < 16 || std::memcmp(buffer, magic, SSCrypto::magicSize) != 0) return 0;
    return readLe32(buffer + 12);
}

// Returns the number of plain bytes, or 0 when the store is refused. A store holding no policies
// gives 0 as well, so the two differ only in the log. The plain bytes in out are left for the
// caller to wipe.
std::size_t SystemPolicyRepository::decrypt(const std::uint8_t* buffer, std::size_t length,
                                            std::vector<std::uint8_t>& out) {
    out.clear();
    char storeMagic[SSCrypto::magicSize] = {};
    std::memcpy(storeMagic, magic, std::strlen(magic));
    if (length < SSCrypto::magicSize || std::memcmp(buffer, storeMagic, SSCrypto::magicSize) != 0) {
        report(spdlog::level::warn,
               fmt::format("Policy store {} ignored: Database information was corrupted.", path_));
        return 0;
    }
    if (length < 16) return 0;
    const std::uint32_t size = getPacketSize(buffer, length);
    // A size beyond the buffer would send the decryption past its end. A smaller one is accepted,
    // and the bytes after it are ignored.
    if (size <= 15 || size > length) {
        report(spdlog::level::warn,
               fmt::format("Policy store {} ignored: its size field [{}] does not match its {} bytes", path_, size,
                           length));
        return 0;
    }
    if (!password_) {
        report(spdlog::level::warn, fmt::format("Policy store {} ignored: no usable password", path_));
        return 0;
    }
    SSCrypto crypto(*password_);
    std::vector<std::uint8_t> body;
    if (!crypto.decrypt(buffer, size, body, storeMagic)) {
        report(spdlog::level::warn, fmt::format("Policy store {} ignored: {}", path_, crypto.lastError()));
        return 0;
    }
    // The body head announces the data length; it must be exactly what the body holds.
    const std::size_t dataLength = body.size() >= bodyHeadSize ? readLe32(body.data()) : 0;
    // The first test guards the second: with a body shorter than its head, the unsigned
    // subtraction would wrap to a huge number.
    if (body.size() < bodyHeadSize || dataLength != body.size() - bodyHeadSize) {
        report(spdlog::level::warn,
               fmt::format("Policy store {} ignored: body length [{}] is incorrect.", path_, dataLength));
        wipe(body);
        return 0;
    }
    out.assign(body.begin() + bodyHeadSize, body.end());
    wipe(body);
    return out.size();
}

std::size_t SystemPolicyRepository::readFileContent(const std::string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    // O_NONBLOCK keeps the open from hanging if the path names a pipe; the S_ISREG test then turns
    // it away. fstat works on the open descriptor, so the checks concern the very file that is
    // read.
    Utilities::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > fileLimit) {
        return 0;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t used = 0;
    while (used < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        // A read interrupted by a signal is repeated. End of file or another error ends the loop,
        // and the buffer is cut to what arrived, so a file that shrank meanwhile leaves no zero
        // bytes at the end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return used;
}

bool SystemPolicyRepository::clearContentFile() {
    Utilities::FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return false;
    return ::unlink(path_.c_str()) == 0;
}

// Records are stored as their raw memory, so read can only make sense of them with the same
// ModernPolicy layout. On false, lastError_ tells why.
bool SystemPolicyRepository::write(const std::vector<quilox::ModernPolicy>& policies) {
    lastError_.clear();
    // The old store goes first: a write that fails leaves none rather than an earlier set.
    clearContentFile();
    const std::size_t length = policies.size() * sizeof(quilox::ModernPolicy);
    std::vector<std::uint8_t> image;
    if (encrypt(reinterpret_cast<const std::uint8_t*>(policies.data()), length, image) == 0) {
        lastError_ = fmt::format("Policy store {} not written: the policies could not be encrypted", path_);
        report(spdlog::level::err, lastError_);
        return false;
    }
    Utilities::AtomicFileOptions options;
    options.mode = 0600;
    options.forceMode = true;
    try {
        Utilities::replaceFileAtomically(path_, image.data(), image.size(), options);
    } catch (const Utilities::AtomicFileError& error) {
        lastError_ = fmt::format("Policy store {} not written: {}", path_, error.what());
        report(spdlog::level::err, lastError_);
        return false;
    }
    return true;
}

std::vector<quilox::ModernPolicy> SystemPolicyRepository::read() {
    // Keys from the previous read are wiped first, since clearing the vector alone would leave
    // them in memory.
    for (auto& policy : policies_) policy.wipeKeys();
    policies_.clear();
    std::vector<std::uint8_t> file;
    const std::size_t length = readFileContent(path_, file);
    std::vector<std::uint8_t> data;
    struct stat st {};
    // readFileContent gives 0 both for a missing file and for one over the limit. The stat call
    // tells them apart: a missing store is normal and goes unreported, while an existing one gets
    // a warning.
    if (length <= 16 && ::stat(path_.c_str(), &st) == 0) {
        if (static_cast<std::uint64_t>(st.st_size) > fileLimit) {
            report(spdlog::level::warn, fmt::format("Policy store {} ignored: larger than {} bytes", path_, fileLimit));
        } else {
            report(spdlog::level::warn,
                   fmt::format("Policy store {} ignored: {} bytes are too few for a store", path_, length));
        }
    } else if (length > 16 && decrypt(file.data(), length, data) > 0) {
        // Only whole records are accepted; a remainder means the data was written with another
        // record size, and none of it is used.
        if (data.size() % sizeof(quilox::ModernPolicy) != 0) {
            report(spdlog::level::warn,
                   fmt::format("Policy store {} ignored: {} bytes are not whole policy records", path_, data.size()));
        } else {
            policies_.resize(data.size() / sizeof(quilox::ModernPolicy));
            std::memcpy(policies_.data(), data.data(), data.size());
        }
    }
    wipe(data);
    wipe(file);
    // The caller receives a copy, keys included. The repository's own set stays until the next
    // read or its destruction, and wiping it does not touch that copy.
    return policies_;
}
