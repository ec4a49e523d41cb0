#include "Config/Loggable.h"

#include "Config/UserInterfaceLog.h"

namespace quilox
{
namespace
{
const char* const kSystemReady = "System is ready.";
const std::uint8_t kNoZoneForUserInterface = 254;

bool isShownToUser(spdlog::level::level_enum level)
{
    return level == spdlog::level::info || level == spdlog::level::warn || level == spdlog::level::err ||
           level == spdlog::level::critical;
}
} // namespace

std::atomic<std::uint8_t> Loggable::printMode_{static_cast<std::uint8_t>(PrintMode::File)};
std::atomic<bool> Loggable::isUserIdLoggable_{false};
std::atomic<std::uint8_t> Loggable::clientRunningMode_{1};
std::shared_ptr<spdlog::logger> Loggable::internalLogger_;

Loggable::Loggable() : configs_(LogConfigs::NoPath())
{
}

Loggable::~Loggable() = default;

void Loggable::uiMode()
{
    setPrintMode(PrintMode::Ui);
}

void Loggable::fileMode()
{
    setPrintMode(PrintMode::File);
}

void Loggable::fileUiMode()
{
    setPrintMode(PrintMode::FileUi);
}

void Loggable::setPrintMode(PrintMode mode)
{
    printMode_.store(static_cast<std::uint8_t>(mode));
}

Loggable::PrintMode Loggable::printMode()
{
    return static_cast<PrintMode>(printMode_.load());
}

void Loggable::enableUserIdLogging()
{
    isUserIdLoggable_.store(true);
}

void Loggable::setLoggerRunningMode(ClientRunningMode mode)
{
    clientRunningMode_.store(static_cast<std::uint8_t>(mode));
}

void Loggable::deliverToUserInterface(spdlog::level::level_enum level, std::string text, std::uint8_t zone)
{
    const UserInterfaceLogFunction receiver = userInterfaceLog();
    if (receiver == nullptr || !isShownToUser(level))
    {
        return;
    }
    removeErrorNumber(text);
    if (text.find(kSystemReady) != std::string::npos)
    {
        text = std::string(" ") + kSystemReady;
    }
    receiver(level, text, zone);
}

void Loggable::showUiLog(spdlog::level::level_enum level, const std::string& text)
{
    if (!isShownToUser(level))
    {
        return;
    }
    std::string copy = text;
    const std::uint8_t zone = extractZoneNumber(copy);
    deliverToUserInterface(level, std::move(copy), static_cast<std::uint8_t>(zone - 1));
}

void Loggable::showUiLog(spdlog::level::level_enum level, const LogLine& line)
{
    if (!isShownToUser(level))
    {
        return;
    }
    // The line knows its zone: a user-id group alone is not read as one.
    const std::uint8_t zone = line.zone() == LogLine::kNoZone ? kNoZoneForUserInterface : line.zone();
    // Strip the group as extractZoneNumber does: up to its "]", the space stays.
    const std::size_t group = line.zoneGroupLength() > 0 ? line.zoneGroupLength() - 1 : 0;
    deliverToUserInterface(level, line.substr(std::min(group, line.size())), zone);
}

void Loggable::printLogInFile(spdlog::level::level_enum level, const std::string& text)
{
    const std::shared_ptr<spdlog::logger> logger = std::atomic_load(&internalLogger_);
    if (logger)
    {
        logger->log(level, spdlog::string_view_t(text.data(), text.size()));
    }
}

void Loggable::route(spdlog::level::level_enum level, const std::string& text, const LogLine* line)
{
    const auto mode = static_cast<PrintMode>(printMode_.exchange(static_cast<std::uint8_t>(PrintMode::FileUi)));
    // Without a user interface (the services) every line goes to the file.
    const bool toUserInterface = userInterfaceLog() != nullptr && (mode == PrintMode::Ui || mode == PrintMode::FileUi);
    const bool toFile = !toUserInterface || mode != PrintMode::Ui;
    if (toUserInterface)
    {
        if (line != nullptr)
        {
            showUiLog(level, *line);
        }
        else
        {
            showUiLog(level, text);
        }
    }
    if (toFile)
    {
        printLogInFile(level, text);
    }
}

spdlog::level::level_enum operator<<(spdlog::level::level_enum level, const std::string& text)
{
    Loggable::route(level, text, nullptr);
    return level;
}

spdlog::level::level_enum operator<<(spdlog::level::level_enum level, const LogLine& line)
{
    Loggable::route(level, line, &line);
    return level;
}
} // namespace quilox
