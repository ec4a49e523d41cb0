// Makes one logger from its settings: the sinks, then the asynchronous logger, by name.
#pragma once

#include "logging/SinkConfigs.h"
#include "logging/SpdLogConfig.h"

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <memory>
#include <vector>

class SpdLogConfigure {
public:
    // The rotating file sink and, when `syslogAllowed` and the logger asks for it, the syslog
    // sink, then the logger, registered under its name in place of any logger of that name.
    // Throws std::runtime_error when the file sink cannot be made. spdlog's thread pool must run.
    static std::shared_ptr<spdlog::logger> addLogger(const SpdLogConfig& config, bool syslogAllowed);
    // The syslog sink of a logger; null, with the reason on standard error, when none can be made.
    static spdlog::sink_ptr addSysLogger(const SpdLogConfig& config);
    // The rotating file sink.
    static spdlog::sink_ptr generateSink(const SinkConfigs& sinks);
    // The asynchronous logger over the sinks with the config's name, pattern and levels.
    static std::shared_ptr<spdlog::logger> generateLogger(const SpdLogConfig& config,
                                                          const std::vector<spdlog::sink_ptr>& sinks);
    static void dropAllLoggers();
};
