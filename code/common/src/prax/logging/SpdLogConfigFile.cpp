/*
 * Turns sections of the option file into logger settings. The constructor keeps the file only if
 * it was read, and the other methods test that pointer and fall back to defaults without it.
 * Numbers out of range are replaced one by one, so a bad entry does not spoil the rest of its
 * section.
 */
#include "logging/SpdLogConfigFile.h"

#include "Config/ConfigFile.h"
#include "Config/ServiceLogPath.h"
#include "config/IniOption.h"

#include <sys/stat.h>

namespace {

constexpr const char* kNetMonitor = "NetMonitor";

}  // namespace

SpdLogConfigFile::SpdLogConfigFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return;
    }
    auto file = std::make_unique<IniOption>(path);
    // Only a file that was read is kept, so a non-null file_ means the options are usable.
    if (file->underlyingObject()->isOptionReadSuccessfully()) {
        file_ = std::move(file);
    }
}

// Defined here because the header only declares IniOption, and unique_ptr needs the complete type
// to delete it.
SpdLogConfigFile::~SpdLogConfigFile() = default;

// For "verbose", from_str gives off, the text is not "off", and the result is err, so a misspelt
// level does not silence the logger.
spdlog::level::level_enum SpdLogConfigFile::level(const std::string& section, const std::string& key) const {
    const std::string text = file_ ? file_->getStringValue(section, key, "err") : "err";
    const spdlog::level::level_enum level = spdlog::level::from_str(text);
    // from_str answers "off" for any unknown name; only a real "off" means off.
    return level == spdlog::level::off && text != "off" ? spdlog::level::err : level;
}

bool SpdLogConfigFile::syslogEnabled() const {
    return file_ && file_->getBoolValue(kNetMonitor, "SyslogEnable", false);
}

SpdLogConfig SpdLogConfigFile::config(const std::string& section, const std::string& name,
                                      const std::string& defaultPath) const {
    SpdLogConfig config;
    config.name = name;
    config.sinks.path = defaultPath;
    if (!file_) {
        return config;
    }
    const std::string path = file_->getStringValue(section, "Path", defaultPath);
    std::string why;
    // A path that is not accepted leaves defaultPath in place; the reason in why is not reported.
    if (quilox::isAcceptedServiceLogPath(path, why)) {
        config.sinks.path = path;
    }
    const long size = file_->getLongValue(section, "Size", 50);
    const long purge = file_->getLongValue(section, "PurgeCount", 30);
    // A size of 0 or less becomes 50, while a purge count of 0 is kept and means no rotated files.
    config.sinks.size = static_cast<std::size_t>(size > 0 ? size : 50);
    config.sinks.purgeCount = static_cast<std::size_t>(purge >= 0 ? purge : 30);
    const long queue = file_->getLongValue(section, "QueueSize", 1024);
    config.queueSize = static_cast<std::uint32_t>(queue > 0 ? queue : 1024);
    const long flush = file_->getLongValue(section, "FlushInterval", 10);
    config.flushInterval = static_cast<std::uint32_t>(flush >= 0 ? flush : 10);
    config.pattern = file_->getStringValue(section, "Pattern", SpdLogConfig::DEFAULT_PATTERN);
    config.level = level(section);
    config.flushLevel = level(section, "FlushLevel");
    config.syslogEnable = file_->getBoolValue(section, "syslogEnable", false);
    config.sinks.syslogAddress = file_->getStringValue(kNetMonitor, "SyslogIPAdress", "");
    const long port = file_->getLongValue(kNetMonitor, "DestinationPort", 514);
    // The range is checked before narrowing to 16 bits: 70000 becomes 514 here, where the cast
    // alone would give 4464.
    config.sinks.syslogPort = static_cast<std::uint16_t>(port > 0 && port <= 65535 ? port : 514);
    return config;
}
