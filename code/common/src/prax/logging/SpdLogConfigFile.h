// The option file as the loggers read it: one section per logger and [NetMonitor] for syslog.
#pragma once

#include "logging/SpdLogConfig.h"

#include <spdlog/common.h>

#include <memory>
#include <string>

class IniOption;

class SpdLogConfigFile {
public:
    // Reads the file; a file that is missing or cannot be read gives every default.
    explicit SpdLogConfigFile(const std::string& path);
    ~SpdLogConfigFile();

    bool loaded() const { return file_ != nullptr; }
    // The logger `name` of a section. Its file is `defaultPath` unless Path names another file
    // the service may write (under the logs directory).
    SpdLogConfig config(const std::string& section, const std::string& name, const std::string& defaultPath) const;
    // A level key of a section: "trace" to "critical" or "off"; "err" for anything else.
    spdlog::level::level_enum level(const std::string& section, const std::string& key = "Level") const;
    // SyslogEnable of [NetMonitor].
    bool syslogEnabled() const;

private:
    std::unique_ptr<IniOption> file_;
};
