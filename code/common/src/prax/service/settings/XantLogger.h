// The tunnel service's loggers: common, policies, status, console and one traffic log per worker.
#pragma once

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

class SpdLogConfigFile;

class XantLogger {
public:
    static XantLogger& instance();

    // Creates common, policies, console and (with withStatus) status from the option file.
    // Throws std::runtime_error when a logger cannot be made.
    void initLoggers(bool withStatus);
    // Replaces the "traffics" loggers by one per worker; with enabled off none is made.
    void initTrafficLoggers(std::size_t count, bool enabled);
    // Re-reads the option file and applies the levels of the four sections.
    void applyLoggerConfig();
    // Writes every queued line, then drops every logger; a later init starts afresh.
    void shutdown();

    static void logCommons(spdlog::level::level_enum level, const std::string& text);
    static void logPolicies(spdlog::level::level_enum level, const std::string& text);
    static void logStatus(spdlog::level::level_enum level, const std::string& text);
    static void logConsole(spdlog::level::level_enum level, const std::string& text);
    // A problem the user must mend: the reason and what to do, on `err` and in the common log.
    static void reportProblem(std::ostream& err, const std::string& reason, const std::string& advice);
    static std::shared_ptr<spdlog::logger> getLogger(const std::string& name);
    static std::string trafficLoggerName(std::size_t worker);
    // True when a traffic line of that level from the worker would be written, so the packet
    // path builds the text only then.
    static bool trafficWillBeWritten(std::size_t worker, spdlog::level::level_enum level);

private:
    XantLogger() = default;
    // Makes common, policies, console and (with withStatus) status.
    void addLoggers(const SpdLogConfigFile& file, bool withStatus);
    // Makes "traffics" + n for each worker n below count.
    void addTrafficLoggers(const SpdLogConfigFile& file, std::size_t count);

    std::mutex mutex_;
    std::size_t trafficCount_ = 0;
};
