#include "logs/LogFilter.h"

#include <Config/FilesPathHandler.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

LogFilter& LogFilter::instance() {
    static LogFilter filter(FilesPathHandler::getLogFilterFileName(), monitorIntervalMs);
    return filter;
}

LogFilter::LogFilter(std::string path, std::int64_t intervalMs)
    : path_(std::move(path)), monitor_(std::make_unique<FileMonitor>(path_, intervalMs)) {}

LogFilter::~LogFilter() {
    monitor_.reset();  // stops its thread before the table goes
}

const std::vector<LogFormatRec>& LogFilter::defaultTable() {
    static const std::vector<LogFormatRec> table{
        {DirectionBoth, 0, 0, 6, 792, 0, 0},  {DirectionBoth, 0, 0, 6, 0, 792, 0},
        {DirectionBoth, 0, 0, 6, 892, 0, 0},  {DirectionBoth, 0, 0, 6, 0, 892, 0},
        {DirectionBoth, 0, 0, 17, 893, 0, 0}, {DirectionBoth, 0, 0, 17, 0, 893, 0},
        {DirectionBoth, 0, 0, 17, 999, 0, 0}, {DirectionBoth, 0, 0, 17, 0, 999, 0},
        {DirectionBoth, 0, 0, 1, 0, 0, 0},
    };
    return table;
}

void LogFilter::log(spdlog::level::level_enum level, const std::string& text) const {
    if (commons_) commons_(level, text);
}

void LogFilter::initLogFilter(LogSink commons) {
    commons_ = std::move(commons);
    read(true);
    monitor_->start([this] { read(false); },
                    [this](const std::string& text) { log(spdlog::level::info, text); });
}

void LogFilter::read(bool useDefaults) {
    ready_.store(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ifstream file(path_);
    if (file) {
        std::vector<LogFormatRec> rows;
        std::string line;
        std::size_t number = 0;
        std::size_t bytes = 0;
        while (bytes <= fileLimit && std::getline(file, line)) {
            ++number;
            bytes += line.size() + 1;
            if (LogFormatRec::isComment(line)) continue;
            try {
                rows.emplace_back(line);
            } catch (const std::exception& error) {
                log(spdlog::level::err, fmt::format("log filter [{}] was ignored: {} (line {})",
                                                    line.substr(0, 120), error.what(), number));
            }
        }
        if (bytes > fileLimit) {
            log(spdlog::level::err, fmt::format("log filter file is over {} bytes; the rest was ignored", fileLimit));
        }
        {
            std::unique_lock<std::shared_mutex> lock(tableMutex_);
            table_.swap(rows);
        }
        log(spdlog::level::info,
            fmt::format("Log filter was changed and applied successfully [Count: {}].", size()));
    } else if (useDefaults) {
        {
            std::unique_lock<std::shared_mutex> lock(tableMutex_);
            table_ = defaultTable();
        }
        log(spdlog::level::info, "Log filter file could not be found, so all configurations set up default.");
    } else {
        log(spdlog::level::err, "Failed to read log filter.");
    }
    ready_.store(true);
}

bool LogFilter::find(const CPacketFormat& packet) const {
    if (!ready_.load(std::memory_order_acquire)) return false;
    std::shared_lock<std::shared_mutex> lock(tableMutex_);
    for (const auto& row : table_) {
        if (row.isMatchedWithLogFilter(packet)) return true;
    }
    return false;
}

bool LogFilter::empty() const {
    std::shared_lock<std::shared_mutex> lock(tableMutex_);
    return table_.empty();
}

std::size_t LogFilter::size() const {
    std::shared_lock<std::shared_mutex> lock(tableMutex_);
    return table_.size();
}
