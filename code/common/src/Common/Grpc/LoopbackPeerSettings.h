#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quilox {

class ConfigFile;

// The three loopback gRPC services.
enum class LoopbackService : std::uint8_t {
    PraxC,        // tunnel service, called by the client
    ClientAgent,  // agent, called by the client
    Client,       // the client's disconnect service, called by the agent
};

// Which callers each loopback server admits, by the common name of their certificate.
// Section "LoopbackPeers" of the option file, one key per service holding a comma
// list of names. The defaults are the names make-credentials.sh gives the callers'
// certificates. A key present with no names admits nobody.
class LoopbackPeerSettings {
public:
    static constexpr const char* SECTION = "LoopbackPeers";

    static std::string keyOf(LoopbackService service);
    static std::string defaultNamesOf(LoopbackService service);
    // Comma-separated names, white space around each removed, empty ones dropped.
    static std::vector<std::string> parseNames(const std::string& text);
    static std::vector<std::string> allowedNames(const ConfigFile& config, LoopbackService service);
};

}  // namespace quilox
