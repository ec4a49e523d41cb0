#pragma once

#include <cstdint>
#include <string>

#include <spdlog/common.h>

namespace quilox
{
// Receives the log lines meant for the user: level, text without its bracket groups, and the
// zone (254 when the line names none). The client core installs its user-interface message
// posting here at start-up; a process without one (a service) writes every line to the file.
using UserInterfaceLogFunction = void (*)(spdlog::level::level_enum level, const std::string& text,
                                          std::uint8_t zone);

// Installs the receiver; nullptr removes it. Safe to call from any thread.
void setUserInterfaceLog(UserInterfaceLogFunction function);
UserInterfaceLogFunction userInterfaceLog();
} // namespace quilox
