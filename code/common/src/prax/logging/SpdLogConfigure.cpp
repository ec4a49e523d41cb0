/*
 * Builds a logger in steps: addLogger collects the file sink and perhaps a syslog sink, then
 * generateLogger wraps them in an asynchronous logger and registers it. A failing file sink ends
 * this with an exception, while a failing syslog sink is only left out.
 */
#include "logging/SpdLogConfigure.h"

#include "logging/SyslogSink.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <stdexcept>

std::shared_ptr<spdlog::logger> SpdLogConfigure::addLogger(const SpdLogConfig& config, bool syslogAllowed) {
    std::vector<spdlog::sink_ptr> sinks{generateSink(config.sinks)};
    // Both switches must be on: the caller's and the logger's own.
    if (syslogAllowed && config.syslogEnable) {
        if (spdlog::sink_ptr syslog = addSysLogger(config)) {
            sinks.push_back(std::move(syslog));
        }
    }
    return generateLogger(config, sinks);
}

spdlog::sink_ptr SpdLogConfigure::addSysLogger(const SpdLogConfig& config) {
    try {
        return std::make_shared<SyslogSink>(config.sinks.syslogAddress, config.sinks.syslogPort, std::cerr);
    } catch (const std::exception& failure) {
        std::cerr << "Cannot create syslog sink: " << failure.what() << '\n';
        return nullptr;
    }
}

spdlog::sink_ptr SpdLogConfigure::generateSink(const SinkConfigs& sinks) {
    try {
        // The setting is in MiB and the sink takes bytes: 50 becomes 52428800.
        return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(sinks.path, sinks.size * 1024 * 1024,
                                                                      sinks.purgeCount);
    } catch (const spdlog::spdlog_ex& failure) {
        throw std::runtime_error(failure.what());
    }
}

std::shared_ptr<spdlog::logger> SpdLogConfigure::generateLogger(const SpdLogConfig& config,
                                                                const std::vector<spdlog::sink_ptr>& sinks) {
    // With block, a full queue makes the logging thread wait instead of losing messages.
    auto logger = std::make_shared<spdlog::async_logger>(config.name, sinks.begin(), sinks.end(),
                                                         spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    logger->set_pattern(config.pattern);
    logger->set_level(config.level);
    logger->flush_on(config.flushLevel);
    // register_logger throws if the name is taken, so the old entry goes first. Code still holding
    // the old logger keeps it alive.
    spdlog::drop(config.name);
    spdlog::register_logger(logger);
    return logger;
}

void SpdLogConfigure::dropAllLoggers() {
    spdlog::drop_all();
}
