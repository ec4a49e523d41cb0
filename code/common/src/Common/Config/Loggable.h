#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include <Poco/Exception.h>
#include <spdlog/common.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "Config/LogConfigs.h"
#include "Config/LogLine.h"
#include "Config/LogRouter.h"

namespace quilox
{
// The client core defines the enumerators; the logging facade only stores the value.
enum class ClientRunningMode : std::uint8_t;

// Which log file paths a process accepts. The root services take only regular files under
// the logs directory, reached without symbolic links, and never a relative fallback.
enum class LogPathPolicy : std::uint8_t
{
    AnyPath,
    LogsDirectoryOnly,
};

namespace detail
{
inline std::string logText(const std::string& value)
{
    return value;
}

inline std::string logText(const char* value)
{
    return value != nullptr ? std::string(value) : std::string();
}

template <typename T>
std::enable_if_t<std::is_integral<T>::value && std::is_unsigned<T>::value && !std::is_same<T, bool>::value,
                 std::string>
logText(T value)
{
    return std::to_string(static_cast<unsigned long long>(value));
}
} // namespace detail

// Base of every class that logs; owns the process-wide logger and the line composition.
class Loggable
{
public:
    enum class PrintMode : std::uint8_t
    {
        File = 0,
        Ui = 1,
        FileUi = 2,
    };

    Loggable();
    virtual ~Loggable();

    static void uiMode();
    static void fileMode();
    static void fileUiMode();
    static void setPrintMode(PrintMode mode);
    static PrintMode printMode();
    static void enableUserIdLogging();

    // Replaces the first "%s" of the text by each value in turn (strings as they are,
    // unsigned numbers in decimal); surplus values are dropped.
    static std::string format(const std::string& fmt) { return fmt; }

    template <typename T, typename... Rest>
    static std::string format(const std::string& fmt, const T& value, const Rest&... rest)
    {
        return format(replaceLogSpecifier(fmt, value), rest...);
    }

    template <typename T>
    static std::string replaceLogSpecifier(const std::string& fmt, const T& value)
    {
        const std::size_t at = fmt.find("%s");
        if (at == std::string::npos)
        {
            return fmt;
        }
        std::string result = fmt;
        result.replace(at, 2, detail::logText(value));
        return result;
    }

    // "[zone+1:userId] [errorNumber] text"; zone 255 means none, 0 numbers are left out.
    static LogLine message(const std::string& text, std::uint32_t userId, std::uint32_t errorNumber,
                           std::uint8_t zone);
    static LogLine message(const Poco::Exception& exception, std::uint32_t userId, std::uint8_t zone);
    static LogLine message(const std::string& text, const Poco::Exception& exception, std::uint32_t userId);
    static std::string getExceptionMessage(const Poco::Exception& exception);

    // Strips a leading zone group from text and returns its number (255 when there is none).
    static std::uint8_t extractZoneNumber(std::string& text);
    // Cuts a trailing short "[...]" group from text.
    static void removeErrorNumber(std::string& text);

    static spdlog::level::level_enum getLoggerLevel(const std::string& name);
    static std::string getLoggerLevelString(int level);
    static std::wstring getDefaultLogPath();

    static void showUiLog(spdlog::level::level_enum level, const std::string& text);
    static void showUiLog(spdlog::level::level_enum level, const LogLine& line);
    static void printLogInFile(spdlog::level::level_enum level, const std::string& text);

    // Stops the periodic flush, empties the registry and lets the worker write what is queued.
    // Lines written afterwards are dropped.
    static void shutdown();

    void initializeLogger(const LogConfigs& configs, LogPathPolicy policy = LogPathPolicy::AnyPath);
    void reloadConfig(const LogConfigs& configs);
    void setLoggerRunningMode(ClientRunningMode mode);

protected:
    std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> createLoggerSink(
        LogPathPolicy policy = LogPathPolicy::AnyPath);
    void createLogger(std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> sink);

private:
    friend spdlog::level::level_enum operator<<(spdlog::level::level_enum level, const std::string& text);
    friend spdlog::level::level_enum operator<<(spdlog::level::level_enum level, const LogLine& line);

    static void route(spdlog::level::level_enum level, const std::string& text, const LogLine* line);
    static void deliverToUserInterface(spdlog::level::level_enum level, std::string text, std::uint8_t zone);

    static std::atomic<std::uint8_t> printMode_;
    static std::atomic<bool> isUserIdLoggable_;
    static std::atomic<std::uint8_t> clientRunningMode_;
    static std::shared_ptr<spdlog::logger> internalLogger_;

    LogConfigs configs_;
};
} // namespace quilox
