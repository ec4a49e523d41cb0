#pragma once

#include <cstdint>
#include <string>

namespace quilox {

// Asks the client to disconnect a zone.
class DisconnectNotifier {
public:
    virtual ~DisconnectNotifier() = default;
    // Failures are logged, not thrown.
    virtual void disconnect(std::uint32_t zone, const std::string& clientMessage, const std::string& serverMessage) = 0;
};

}  // namespace quilox
