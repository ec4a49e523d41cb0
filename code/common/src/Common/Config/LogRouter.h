#pragma once

#include <string>

#include <spdlog/common.h>

#include "Config/LogLine.h"

namespace quilox
{
// Writes one line to the outputs chosen by the one-shot print mode (Loggable::fileMode() and
// friends), then resets the mode to both outputs. Returns the level.
spdlog::level::level_enum operator<<(spdlog::level::level_enum level, const std::string& text);
spdlog::level::level_enum operator<<(spdlog::level::level_enum level, const LogLine& line);

inline void writeLogLine(spdlog::level::level_enum level, const std::string& text)
{
    level << text;
}

inline void writeLogLine(spdlog::level::level_enum level, const LogLine& line)
{
    level << line;
}
} // namespace quilox
