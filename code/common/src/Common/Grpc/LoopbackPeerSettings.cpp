/*
 * Works out which certificate names a loopback service admits: allowedNames looks up the service's
 * key, falls back on the service's default, and splits the text at commas.
 */
#include "Grpc/LoopbackPeerSettings.h"

#include "Config/ConfigFile.h"
#include "Utilities/StringUtils.h"

namespace quilox {

std::string LoopbackPeerSettings::keyOf(LoopbackService service) {
    switch (service) {
        case LoopbackService::PraxC:
            return "PraxCAllowedNames";
        case LoopbackService::ClientAgent:
            return "ClientAgentAllowedNames";
        case LoopbackService::Client:
            return "ClientAllowedNames";
    }
    // Reached only with a value outside the enum. Leaving out a default case lets compilers warn
    // when a new service has none.
    return "";
}

std::string LoopbackPeerSettings::defaultNamesOf(LoopbackService service) {
    switch (service) {
        case LoopbackService::PraxC:
            return "prax_send";
        case LoopbackService::ClientAgent:
        // Both services share one default name, although the client calls the first and the agent
        // calls the second.
        case LoopbackService::Client:
            return "client_send";
    }
    return "";
}

std::vector<std::string> LoopbackPeerSettings::parseNames(const std::string& text) {
    return StringUtils::split(text, ',', true);
}

std::vector<std::string> LoopbackPeerSettings::allowedNames(const ConfigFile& config, LoopbackService service) {
    return parseNames(config.getStringValue(SECTION, keyOf(service), defaultNamesOf(service)));
}

}  // namespace quilox
