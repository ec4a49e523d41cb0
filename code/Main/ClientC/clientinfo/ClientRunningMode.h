#pragma once

#include <cstdint>

namespace quilox
{
// Fixed for the life of the program. Mode 0 runs the connection scripts; mode 2 retries without
// limit and restarts the agent service when it does not answer; mode 3 works without the agent.
enum class ClientRunningMode : std::uint8_t
{
    Normal = 0,
    Console = 1,
    Service = 2,
    WithoutAgent = 3,
};
} // namespace quilox
