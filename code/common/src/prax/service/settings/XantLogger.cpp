#include "service/settings/XantLogger.h"

#include "Config/FilesPathHandler.h"
#include "logging/SpdLogConfigFile.h"
#include "logging/SpdLogConfigure.h"

#include <spdlog/async.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kCommonSection = "Xant_Common_Log";
constexpr const char* kPoliciesSection = "Xant_Policies_Log";
constexpr const char* kStatusSection = "Xant_Status_Log";
constexpr const char* kTrafficsSection = "Xant_Traffics_Log";

SpdLogConfigFile optionFile() {
    return SpdLogConfigFile(FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client));
}

std::string logPath(const std::string& fileName) {
    return FilesPathHandler::getLogsDirectory() + fileName + ".log";
}

std::shared_ptr<spdlog::logger> addLogger(const SpdLogConfigFile& file, const char* section, const std::string& name,
                                          const std::string& fileName) {
    return SpdLogConfigure::addLogger(file.config(section, name, logPath(fileName)), file.syslogEnabled());
}

// Called under the logger's mutex.
void ensurePool() {
    if (!spdlog::thread_pool()) {
        spdlog::init_thread_pool(1024, 1);
        spdlog::flush_every(std::chrono::seconds(10));
    }
}

}  // namespace

XantLogger& XantLogger::instance() {
    static XantLogger logger;
    return logger;
}

void XantLogger::addLoggers(const SpdLogConfigFile& file, bool withStatus) {
    addLogger(file, kCommonSection, "common", "xant");
    addLogger(file, kPoliciesSection, "policies", "xant_policies");
    spdlog::drop("console");
    auto console = spdlog::stdout_color_mt("console");
    console->set_pattern("[%Y-%m-%d  %T.%e|%L]: %v");
    console->set_level(spdlog::level::info);
    if (withStatus) {
        addLogger(file, kStatusSection, "status", "xant_status");
    }
}

void XantLogger::initLoggers(bool withStatus) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensurePool();
    FilesPathHandler::createLogsDirectory();
    const SpdLogConfigFile file = optionFile();
    try {
        addLoggers(file, withStatus);
    } catch (const spdlog::spdlog_ex& failure) {
        throw std::runtime_error(failure.what());
    }
    spdlog::get("common")->critical("Start XANT Common Log");
    spdlog::get("policies")->critical("Start XANT Apply Policies Logs");
    if (withStatus) {
        spdlog::get("status")->critical("Start XANT Status Logs");
    }
    if (!file.loaded()) {
        logCommons(spdlog::level::err, "Option file could not be found, so all configurations set up default.");
    }
}

void XantLogger::addTrafficLoggers(const SpdLogConfigFile& file, std::size_t count) {
    for (std::size_t worker = 0; worker < count; ++worker) {
        const std::string name = trafficLoggerName(worker);
        addLogger(file, kTrafficsSection, name, "xant_" + name)
            ->critical("Start XANT Traffic[" + std::to_string(worker) + "] Log");
        trafficCount_ = worker + 1;
    }
}

void XantLogger::initTrafficLoggers(std::size_t count, bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensurePool();
    for (std::size_t worker = 0; worker < trafficCount_; ++worker) {
        spdlog::drop(trafficLoggerName(worker));
    }
    trafficCount_ = 0;
    if (!enabled) {
        return;
    }
    try {
        addTrafficLoggers(optionFile(), count);
    } catch (const spdlog::spdlog_ex& failure) {
        throw std::runtime_error(failure.what());
    }
}

void XantLogger::applyLoggerConfig() {
    std::lock_guard<std::mutex> lock(mutex_);
    const SpdLogConfigFile file = optionFile();
    if (!file.loaded()) {
        logCommons(spdlog::level::err, "Option file could not be found, so all configurations set up default.");
        return;
    }
    const std::pair<const char*, const char*> sections[] = {
        {"common", kCommonSection}, {"policies", kPoliciesSection}, {"status", kStatusSection}};
    for (const auto& item : sections) {
        if (auto logger = spdlog::get(item.first)) {
            logger->set_level(file.level(item.second));
        }
    }
    for (std::size_t worker = 0; worker < trafficCount_; ++worker) {
        if (auto logger = spdlog::get(trafficLoggerName(worker))) {
            logger->set_level(file.level(kTrafficsSection));
        }
    }
    logCommons(spdlog::level::critical, "Option file applied successfully.");
}

void XantLogger::shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    trafficCount_ = 0;
    SpdLogConfigure::dropAllLoggers();
    // Ends the writer thread after it wrote every queued line.
    spdlog::shutdown();
}

namespace {
void write(const char* name, spdlog::level::level_enum level, const std::string& text) {
    if (text.empty()) {
        return;
    }
    if (auto logger = spdlog::get(name)) {
        logger->log(level, text);
    }
}
}  // namespace

void XantLogger::logCommons(spdlog::level::level_enum level, const std::string& text) {
    write("common", level, text);
}

void XantLogger::logPolicies(spdlog::level::level_enum level, const std::string& text) {
    write("policies", level, text);
}

void XantLogger::logStatus(spdlog::level::level_enum level, const std::string& text) {
    write("status", level, text);
}

void XantLogger::logConsole(spdlog::level::level_enum level, const std::string& text) {
    write("console", level, text);
}

void XantLogger::reportProblem(std::ostream& err, const std::string& reason, const std::string& advice) {
    err << "XANT-C: " << reason << '\n';
    if (!advice.empty()) {
        err << "  " << advice << '\n';
    }
    err << std::flush;
    logCommons(spdlog::level::err, advice.empty() ? reason : reason + " " + advice);
}

std::shared_ptr<spdlog::logger> XantLogger::getLogger(const std::string& name) {
    return spdlog::get(name);
}

std::string XantLogger::trafficLoggerName(std::size_t worker) {
    return "traffics" + std::to_string(worker);
}

bool XantLogger::trafficWillBeWritten(std::size_t worker, spdlog::level::level_enum level) {
    const std::shared_ptr<spdlog::logger> logger = spdlog::get(trafficLoggerName(worker));
    return logger && logger->should_log(level);
}
