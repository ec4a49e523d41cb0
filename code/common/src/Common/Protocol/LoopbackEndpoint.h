#pragma once

#include "Grpc/LoopbackPeerSettings.h"

#include <cstdint>
#include <string>

namespace quilox {

// Where each loopback service listens, and the full name under which its health is
// reported: the tunnel service's PraxC on 1999, the agent's ClientAgent on 2010, the
// client's Client on 2020, all on 127.0.0.1 only.
class LoopbackEndpoint {
public:
    static constexpr const char* HOST = "127.0.0.1";

    static std::uint16_t port(LoopbackService service);
    static std::string address(LoopbackService service);
    static std::string serviceName(LoopbackService service);
};

}  // namespace quilox
