#pragma once

#include "logs/FileMonitor.h"
#include "logs/LogFormatRec.h"

#include <spdlog/common.h>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

class CPacketFormat;

// Which packets the traffic logs tell about: the rows of the filter file, re-read whenever
// it changes. Workers see the old table, the new one, or (while it is re-read) no match.
class LogFilter {
public:
    using LogSink = std::function<void(spdlog::level::level_enum, const std::string&)>;
    static constexpr std::int64_t monitorIntervalMs = 1000;
    // Larger files are not read as a filter.
    static constexpr std::size_t fileLimit = 1u << 20;

    static LogFilter& instance();

    // A filter on another file (tests); the service uses instance().
    LogFilter(std::string path, std::int64_t intervalMs);
    ~LogFilter();
    LogFilter(const LogFilter&) = delete;
    LogFilter& operator=(const LogFilter&) = delete;

    // Reads the file (the defaults when it is missing) and starts watching it; lines go to
    // the common log through the sink.
    void initLogFilter(LogSink commons);
    // Rebuilds the table from the file; without the file, the defaults or (useDefaults false)
    // the table as it was.
    void read(bool useDefaults);
    bool find(const CPacketFormat& packet) const;
    bool empty() const;
    std::size_t size() const;

    static const std::vector<LogFormatRec>& defaultTable();

private:
    void log(spdlog::level::level_enum level, const std::string& text) const;

    std::string path_;
    std::atomic<bool> ready_{true};
    mutable std::shared_mutex tableMutex_;
    std::vector<LogFormatRec> table_;
    LogSink commons_;
    std::unique_ptr<FileMonitor> monitor_;
};
