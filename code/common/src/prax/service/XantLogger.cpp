/*
 * Builds the named spdlog loggers from the option file and passes text to them. The init functions
 * turn file sections into asynchronous loggers through addLogger, which registers each under its
 * name; the log functions look the name up on every call and drop the text when nothing is
 * registered. The asynchronous loggers share one queue and one writer thread. The mutex covers
 * set-up, level changes and shutdown, while the log functions do not take it and so can be called
 * with it held.
 */
#include "XantLogger.h"

#include "Config/ConfigFile.h"
#include "Config/FilesPathHandler.h"
#include "Config/ServiceLogPath.h"
#include "SyslogSink.h"
#include "Utilities/TextConversions.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <vector>

struct XantLogger::Section {
    const char* name;
};

namespace {

constexpr const char* kCommonSection = "Xant_Common_Log";
constexpr const char* kPoliciesSection = "Xant_Policies_Log";
constexpr const char* kStatusSection = "Xant_Status_Log";
constexpr const char* kTrafficsSection = "Xant_Traffics_Log";
constexpr const char* kDefaultPattern = "[%Y.%m.%d-%T.%e|%L]: %v";

// Null means that there is no file at the path. The init functions then use defaults throughout,
// while applyLoggerConfig leaves the levels as they are.
std::unique_ptr<quilox::ConfigFile> openOptionFile() {
    const std::string path = FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return nullptr;
    }
    return std::make_unique<quilox::ConfigFile>(Utilities::from_utf8(path));
}

// Without a file or a key the level is "err". A misspelt "debgu" also ends as err, and so does
// "OFF", since the comparison with "off" is exact.
spdlog::level::level_enum levelOf(const quilox::ConfigFile* file, const char* section, const char* key) {
    const std::string text = file != nullptr ? file->getStringValue(section, key, "err") : "err";
    const spdlog::level::level_enum level = spdlog::level::from_str(text);
    // from_str answers "off" for any unknown name; only a real "off" means off.
    return level == spdlog::level::off && text != "off" ? spdlog::level::err : level;
}

// Called under the logger's mutex.
void ensurePool() {
    // The pool is made only when none exists: replacing it would cut off existing asynchronous
    // loggers, which hold just a weak reference to theirs. The single thread keeps queued lines in
    // order.
    if (!spdlog::thread_pool()) {
        spdlog::init_thread_pool(1024, 1);
        // Lines below a logger's FlushLevel reach the file through this periodic flush.
        spdlog::flush_every(std::chrono::seconds(10));
    }
}

}  // namespace

XantLogger& XantLogger::instance() {
    static XantLogger logger;
    return logger;
}

// Needs the mutex held and the thread pool in place. Each setting falls back to its default
// separately, so a section may give only some of them. A log file that cannot be opened makes the
// sink constructor throw spdlog_ex, which the init functions translate.
std::shared_ptr<spdlog::logger> XantLogger::addLogger(const quilox::ConfigFile* file, const Section& section,
                                                      const std::string& name, const std::string& fileName) {
    const std::string defaultPath = FilesPathHandler::getLogsDirectory() + fileName + ".log";
    std::string path = file != nullptr ? file->getStringValue(section.name, "Path", defaultPath) : defaultPath;
    std::string why;
    // A path that is not accepted is replaced by the default one, so a bad setting does not cost
    // the log.
    if (!quilox::isAcceptedServiceLogPath(path, why)) {
        path = defaultPath;
    }
    const long size = file != nullptr ? file->getLongValue(section.name, "Size", 50) : 50;
    const long purge = file != nullptr ? file->getLongValue(section.name, "PurgeCount", 30) : 30;
    const std::string pattern = file != nullptr ? file->getStringValue(section.name, "Pattern", kDefaultPattern)
                                                : kDefaultPattern;
    // Size counts mebibytes: 50 becomes 52,428,800 bytes, and zero or less also means 50.
    // PurgeCount is the number of rotated files kept beside the current one, so the defaults allow
    // 31 files, about 1550 MiB per logger. Zero is a valid PurgeCount; only a negative one becomes
    // 30.
    std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        path, static_cast<std::size_t>(size > 0 ? size : 50) * 1024 * 1024,
        static_cast<std::size_t>(purge >= 0 ? purge : 30))};
    // Syslog needs both the section's own switch and the one in NetMonitor. If the sink cannot be
    // made, the logger goes on with its file alone.
    if (file != nullptr && file->getBoolValue(section.name, "syslogEnable", false) &&
        file->getBoolValue("NetMonitor", "SyslogEnable", false)) {
        try {
            const long port = file->getLongValue("NetMonitor", "DestinationPort", 514);
            sinks.push_back(std::make_shared<SyslogSink>(file->getStringValue("NetMonitor", "SyslogIPAdress", ""),
                                                         static_cast<uint16_t>(port), std::cerr));
        } catch (const std::exception& failure) {
            std::cerr << "Cannot create syslog sink: " << failure.what() << '\n';
        }
    }
    // With the block policy a caller waits when the 1024-entry queue is full, so no line is lost,
    // but a slow disk can hold up the thread that logs.
    auto logger = std::make_shared<spdlog::async_logger>(name, sinks.begin(), sinks.end(), spdlog::thread_pool(),
                                                         spdlog::async_overflow_policy::block);
    logger->set_pattern(pattern);
    logger->set_level(levelOf(file, section.name, "Level"));
    logger->flush_on(levelOf(file, section.name, "FlushLevel"));
    // register_logger throws on a name already in use, so the old logger is dropped first; this is
    // what lets the init functions run again.
    spdlog::drop(name);
    spdlog::register_logger(logger);
    return logger;
}

void XantLogger::initLoggers(bool withStatus) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensurePool();
    FilesPathHandler::createLogsDirectory();
    const std::unique_ptr<quilox::ConfigFile> file = openOptionFile();
    try {
        addLogger(file.get(), {kCommonSection}, "common", "xant")->critical("Start XANT Common Log");
        addLogger(file.get(), {kPoliciesSection}, "policies", "xant_policies")->critical("Start XANT Apply Policies Logs");
        spdlog::drop("console");
        auto console = spdlog::stdout_color_mt("console");
        console->set_pattern("[%Y-%m-%d  %T.%e|%L]: %v");
        console->set_level(spdlog::level::info);
        if (withStatus) {
            addLogger(file.get(), {kStatusSection}, "status", "xant_status")->critical("Start XANT Status Logs");
        }
    } catch (const spdlog::spdlog_ex& failure) {
        throw std::runtime_error(failure.what());
    }
    // Reported only now because the "common" logger has to exist before the line can be written.
    if (!file) {
        logCommons(spdlog::level::err, "Option file could not be found, so all configurations set up default.");
    }
}

void XantLogger::initTrafficLoggers(std::size_t count, bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensurePool();
    // All earlier traffic loggers go first, so going from 8 workers to 4 leaves no traffics4 to
    // traffics7 behind.
    for (std::size_t worker = 0; worker < trafficCount_; ++worker) {
        spdlog::drop(trafficLoggerName(worker));
    }
    trafficCount_ = 0;
    if (!enabled) {
        return;
    }
    const std::unique_ptr<quilox::ConfigFile> file = openOptionFile();
    try {
        for (std::size_t worker = 0; worker < count; ++worker) {
            const std::string name = trafficLoggerName(worker);
            addLogger(file.get(), {kTrafficsSection}, name, "xant_" + name)
                ->critical("Start XANT Traffic[" + std::to_string(worker) + "] Log");
            // Raised after each success, so the count matches the registered loggers even if a
            // later one throws. A failure at worker 2 leaves 2, and the next call drops traffics0
            // and traffics1.
            trafficCount_ = worker + 1;
        }
    } catch (const spdlog::spdlog_ex& failure) {
        throw std::runtime_error(failure.what());
    }
}

// Changes only the levels of loggers that already exist. Path, Size, PurgeCount, Pattern and
// FlushLevel take effect when the loggers are next built.
void XantLogger::applyLoggerConfig() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::unique_ptr<quilox::ConfigFile> file = openOptionFile();
    if (!file) {
        logCommons(spdlog::level::err, "Option file could not be found, so all configurations set up default.");
        return;
    }
    const std::pair<const char*, const char*> sections[] = {
        {"common", kCommonSection}, {"policies", kPoliciesSection}, {"status", kStatusSection}};
    for (const auto& item : sections) {
        if (auto logger = spdlog::get(item.first)) {
            logger->set_level(levelOf(file.get(), item.second, "Level"));
        }
    }
    for (std::size_t worker = 0; worker < trafficCount_; ++worker) {
        if (auto logger = spdlog::get(trafficLoggerName(worker))) {
            logger->set_level(levelOf(file.get(), kTrafficsSection, "Level"));
        }
    }
    logCommons(spdlog::level::critical, "Option file applied successfully.");
}

void XantLogger::shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    trafficCount_ = 0;
    // Ends the writer thread after it wrote every queued line.
    spdlog::shutdown();
}

namespace {
// The text is the sole argument, so spdlog does not treat braces in it as a format.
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

// The stream gets reason and advice on separate lines, the common log gets them joined by a space
// as one error entry. The stream part works even before the loggers exist.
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

// Lets a caller find out beforehand whether a line would be kept. The answer is false while
// traffic logging is disabled, as no logger is registered then.
bool XantLogger::trafficWillBeWritten(std::size_t worker, spdlog::level::level_enum level) {
    const std::shared_ptr<spdlog::logger> logger = spdlog::get(trafficLoggerName(worker));
    return logger && logger->should_log(level);
}
