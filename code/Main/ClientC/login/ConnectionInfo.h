#pragma once

#include <cstdint>
#include <vector>

#include "Server.h"
#include "Zone.h"

namespace quilox
{
// What one connection logs in to: the handshake kind, the zone record and its servers.
struct ConnectionInfo
{
    static constexpr std::uint32_t kSymmetric = 1;
    static constexpr std::uint32_t kCertificate = 4;

    std::uint32_t authenticationType = kSymmetric;
    Zone zone;
    std::vector<Server> servers;
};
} // namespace quilox
