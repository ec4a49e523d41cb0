#pragma once

#include <cstdint>
#include <string>

namespace quilox
{
// How one connection is stopped.
struct StopConnectionParams
{
    std::uint8_t zone = 0;
    std::uint32_t userId = 0;
    // Remove this user's policies in the tunnel service when other connections remain.
    bool removePolicies = false;
    bool sendLogout = false;
    // Log the current token out afterwards.
    bool logoutToken = false;
    // Logged at the error level by a stop of type 39.
    std::string message;
    // Carried in the logout datagram.
    std::string logoutReason;
    // 29 logout, 39 disconnect requested locally.
    std::uint8_t type = 29;
};
} // namespace quilox
