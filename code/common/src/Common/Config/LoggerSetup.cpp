#include <chrono>
#include <exception>
#include <iostream>
#include <mutex>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include "Config/FileHelper.h"
#include "Config/FilesPathHandler.h"
#include "Config/Loggable.h"
#include "Config/ServiceLogPath.h"
#include "Utilities/TextConversions.h"

namespace quilox
{
namespace
{
const std::uint64_t kBytesPerMebibyte = 1024 * 1024;
const std::uint16_t kDefaultSize = 50;
const std::uint16_t kDefaultQueueSize = 1024;

// Set-up and shutdown of the process logger run one at a time.
std::mutex& setupMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keeps the logger's thread pool alive as long as anyone still holds the logger, so a line
// written while the logger is replaced or shut down never meets a destroyed pool. The pool is
// released first: its worker writes what is queued and ends before the sink goes.
struct LoggerWithPool
{
    std::shared_ptr<spdlog::async_logger> logger;
    std::shared_ptr<spdlog::details::thread_pool> pool;
};

using RotatingSink = spdlog::sinks::rotating_file_sink_mt;

std::shared_ptr<RotatingSink> openSink(const std::wstring& path, std::uint64_t maximumBytes, std::size_t files,
                                       LogPathPolicy policy, std::string& error)
{
    const std::string file = Utilities::to_utf8(path);
    if (policy == LogPathPolicy::LogsDirectoryOnly && !isAcceptedServiceLogPath(file, error))
    {
        return nullptr;
    }
    try
    {
        return std::make_shared<RotatingSink>(file, static_cast<std::size_t>(maximumBytes), files);
    }
    catch (const std::exception& failure)
    {
        error = failure.what();
        return nullptr;
    }
}
} // namespace

std::wstring Loggable::getDefaultLogPath()
{
    std::wstring name = FileHelper::getApplicationBaseName() + L".log";
    if (name.compare(0, 2, L"q_") == 0)
    {
        name.erase(0, 2);
    }
    return Utilities::from_utf8(FilesPathHandler::getLogsDirectory()) + name;
}

void Loggable::initializeLogger(const LogConfigs& configs, LogPathPolicy policy)
{
    std::lock_guard<std::mutex> lock(setupMutex());
    configs_ = configs;
    std::shared_ptr<RotatingSink> sink = createLoggerSink(policy);
    if (sink)
    {
        createLogger(std::move(sink));
    }
}

std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> Loggable::createLoggerSink(LogPathPolicy policy)
{
    // A zero size would make the sink refuse every file.
    const std::uint64_t maximumBytes = static_cast<std::uint64_t>(configs_.size != 0 ? configs_.size : kDefaultSize) *
                                       kBytesPerMebibyte;
    std::string error;
    std::shared_ptr<RotatingSink> sink = openSink(configs_.path, maximumBytes, configs_.purgeCount, policy, error);
    if (sink)
    {
        return sink;
    }
    try
    {
        sink = openSink(getDefaultLogPath(), maximumBytes, configs_.purgeCount, policy, error);
    }
    catch (const std::exception& failure)
    {
        error = failure.what();
    }
    if (!sink)
    {
        std::cout << error << '\n' << std::flush;
    }
    return sink;
}

void Loggable::createLogger(std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> sink)
{
    // A zero-line queue would block every writer for ever.
    const std::size_t queueSize = configs_.queueSize != 0 ? configs_.queueSize : kDefaultQueueSize;
    spdlog::init_thread_pool(queueSize, 1);
    spdlog::flush_every(std::chrono::seconds(configs_.flushInterval));

    auto owner = std::make_shared<LoggerWithPool>();
    owner->pool = spdlog::thread_pool();
    owner->logger = std::make_shared<spdlog::async_logger>(configs_.name, std::move(sink), owner->pool,
                                                           spdlog::async_overflow_policy::block);
    owner->logger->set_level(configs_.level);
    owner->logger->flush_on(configs_.flushLevel);
    owner->logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>(configs_.pattern, spdlog::pattern_time_type::local));

    const std::shared_ptr<spdlog::logger> logger(owner, owner->logger.get());
    const std::shared_ptr<spdlog::logger> previous = std::atomic_exchange(&internalLogger_, logger);
    if (previous)
    {
        spdlog::drop(previous->name());
    }
    spdlog::drop(configs_.name);
    spdlog::register_logger(owner->logger);
}

void Loggable::reloadConfig(const LogConfigs& configs)
{
    const std::shared_ptr<spdlog::logger> logger = std::atomic_load(&internalLogger_);
    if (logger && logger->level() != configs.level)
    {
        logger->set_level(configs.level);
    }
}

void Loggable::shutdown()
{
    std::lock_guard<std::mutex> lock(setupMutex());
    std::shared_ptr<spdlog::logger> previous = std::atomic_exchange(&internalLogger_, std::shared_ptr<spdlog::logger>());
    spdlog::shutdown();
    // Dropping the last holder joins the worker after it wrote what was queued.
    previous.reset();
}
} // namespace quilox
