#include "Grpc/LoopbackPeerSettings.h"

#include "Config/ConfigFile.h"

#include <sstream>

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
    return "";
}

std::string LoopbackPeerSettings::defaultNamesOf(LoopbackService service) {
    switch (service) {
        case LoopbackService::PraxC:
            return "prax_send";
        case LoopbackService::ClientAgent:
        case LoopbackService::Client:
            return "client_send";
    }
    return "";
}

std::vector<std::string> LoopbackPeerSettings::parseNames(const std::string& text) {
    static const char* const SPACE = " \t\r\n";
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, ',')) {
        const auto first = piece.find_first_not_of(SPACE);
        if (first != std::string::npos) {
            names.push_back(piece.substr(first, piece.find_last_not_of(SPACE) - first + 1));
        }
    }
    return names;
}

std::vector<std::string> LoopbackPeerSettings::allowedNames(const ConfigFile& config, LoopbackService service) {
    return parseNames(config.getStringValue(SECTION, keyOf(service), defaultNamesOf(service)));
}

}  // namespace quilox
