// One logger's settings, as a section of the option file gives them.
#pragma once

#include "logging/SinkConfigs.h"

#include <spdlog/common.h>

#include <cstdint>
#include <string>

struct SpdLogConfig {
    static constexpr const char* DEFAULT_PATTERN = "[%Y.%m.%d-%T.%e|%L]: %v";

    std::string name;
    SinkConfigs sinks;
    std::uint32_t queueSize = 1024;
    std::uint32_t flushInterval = 10;  // seconds
    std::string pattern = DEFAULT_PATTERN;
    spdlog::level::level_enum level = spdlog::level::err;
    spdlog::level::level_enum flushLevel = spdlog::level::err;
    bool syslogEnable = false;  // when the [NetMonitor] section enables syslog too
};
