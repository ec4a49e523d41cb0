#pragma once

#include <Protocol/ModernPolicy.h>

#include <spdlog/common.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The system policies that outlive a restart of the tunnel service, kept in one
// password-encrypted file. Reading never throws: a missing store gives no policies, a
// damaged or foreign one no policies and a logged reason.
class SystemPolicyRepository {
public:
    // Where reasons are written; spdlog's default logger when empty.
    using LogSink = std::function<void(spdlog::level::level_enum, const std::string&)>;
    static constexpr const char* magic = "Sec4Arc";  // with its zero byte: 8 bytes
    static constexpr std::uint16_t formatNumber = 701;
    static constexpr std::size_t bodyHeadSize = 12;
    // The store's password, when set, lives in this root-only file.
    static constexpr const char* passwordFile = "/etc/xant/modern_policy.key";
    static constexpr const char* factoryPassword = "Tq8Lm3Wz6Rk1Np9Vx4Hd7Gs2Jc5Bf0";
    // Larger files are not read as a store.
    static constexpr std::size_t fileLimit = 64u << 20;

    // The store at the path table's place, with the password of the password file (the
    // factory value when that file does not exist).
    explicit SystemPolicyRepository(LogSink log = {});
    // Another file and password (none: the store is refused for reading and writing).
    SystemPolicyRepository(std::string path, std::optional<std::string> password, LogSink log = {});
    ~SystemPolicyRepository();

    // Deletes the store, then writes the new one atomically (mode 0600); false, logged and in
    // lastError(), when it cannot, and then no store is left.
    bool write(const std::vector<quilox::ModernPolicy>& policies);
    const std::string& lastError() const { return lastError_; }
    // Deletes the store; false when it could not be opened for reading.
    bool clearContentFile();
    std::vector<quilox::ModernPolicy> read();

    // The file image of the data, or 0 and no image.
    std::size_t encrypt(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);
    // The policy data of a file image without its body head, or 0.
    std::size_t decrypt(const std::uint8_t* buffer, std::size_t length, std::vector<std::uint8_t>& out);
    static std::size_t calcEncSize(std::size_t length);
    // The size field of a file image that starts with the magic, else 0.
    static std::uint32_t getPacketSize(const std::uint8_t* buffer, std::size_t length);
    static std::size_t readFileContent(const std::string& path, std::vector<std::uint8_t>& out);

    // The password file's value: the factory value when absent, none when unsafe or unreadable.
    static std::optional<std::string> loadPassword(const std::string& path, const LogSink& log = {});

private:
    static void report(const LogSink& log, spdlog::level::level_enum level, const std::string& text);
    void report(spdlog::level::level_enum level, const std::string& text) const { report(log_, level, text); }

    LogSink log_;
    std::string path_;
    std::optional<std::string> password_;
    std::vector<quilox::ModernPolicy> policies_;
    std::string lastError_;
};
