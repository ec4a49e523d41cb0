#pragma once

#include <cstdint>
#include <string>

#include <spdlog/common.h>

namespace quilox
{
class ConfigFile;
class Loggable;

// The settings of the process logger, read from one INI section.
struct LogConfigs
{
    // Every field at its default; the default path names the executable's log file in the
    // logs directory (which this creates when missing).
    LogConfigs();
    // Reads "Path", "Size", "PurgeCount", "Name", "QueueSize", "FlushInterval", "Level",
    // "FlushLevel" and "Pattern" of the section, each with its default.
    LogConfigs(const ConfigFile& file, const std::string& section);

    std::wstring path;
    std::uint16_t size = 50;          // MiB per file
    std::uint16_t purgeCount = 30;    // rotated files kept
    std::string name = "App";
    std::uint16_t queueSize = 1024;   // lines
    std::uint32_t flushInterval = 10; // seconds; 0 turns the periodic flush off
    spdlog::level::level_enum level = spdlog::level::err;
    spdlog::level::level_enum flushLevel = spdlog::level::err;
    std::string pattern = "[%Y.%m.%d-%T.%e|%L]: %v";

private:
    friend class Loggable;
    struct NoPath
    {
    };
    // Defaults with an empty path, for objects that have not set logging up yet.
    explicit LogConfigs(NoPath);
};
} // namespace quilox
