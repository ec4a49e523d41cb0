#include "tokens/ZonesFileHandler.h"

#include <Poco/Exception.h>

#include "Config/ConfigFile.h"
#include "Protocol/Utf8Cut.h"
#include "System/IpUtils.h"
#include "Utilities/AtomicFile.h"
#include "Utilities/Exceptions.h"
#include "Utilities/HasDuplicates.h"
#include "Utilities/StringUtils.h"
#include "Utilities/TextConversions.h"

namespace quilox {
namespace {

const char* const zonesSection = "Zones";
constexpr std::uint8_t maximumWeight = 100;

// Items of a comma list; adjacent separators give no empty items.
std::vector<std::string> listItems(const std::string& text) {
    return StringUtils::split(text, ',', false);
}

std::string join(const std::vector<std::string>& items) {
    return StringUtils::join(items, [](const std::string& item) { return item; }, ',');
}

// A name as its 32-byte field keeps it: cut on a character boundary.
std::string fieldText(const std::string& text, std::size_t width) {
    return Utf8Cut::prefix(text, width);
}

std::string replaceSection(std::string text, const std::string& section) {
    const auto at = text.find("%1%");
    if (at != std::string::npos) text.replace(at, 3, section);
    return text;
}

std::string addressText(const Server& server) {
    if (server.addressKind() == Server::IPv4) {
        const auto b = server.ipv4Bytes();
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
               std::to_string(b[3]);
    }
    return server.addressText();
}

void requireWritableName(const std::string& what, const std::string& text, bool allowEmpty) {
    if (text.empty() && !allowEmpty) throw Poco::InvalidArgumentException(what + " is empty");
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == ',' || c == '[' || c == ']') {
            throw Poco::InvalidArgumentException(what + " holds a character a zones file cannot keep");
        }
    }
}

}  // namespace

ZonesFileHandler::ZonesFileHandler(const std::string& path)
    : path_(path), file_(std::make_unique<ConfigFile>(Utilities::from_utf8(path))) {
    checkFormatValidity();
}

ZonesFileHandler::~ZonesFileHandler() = default;

void ZonesFileHandler::setResult(const std::string& text, bool valid) {
    lastError_ = text;
    valid_ = valid;
}

void ZonesFileHandler::clearResults() {
    zoneNames_.clear();
    zoneServers_.clear();
    servers_.clear();
    zones_.clear();
}

void ZonesFileHandler::checkFormatValidity() {
    clearResults();
    setResult("", false);
    if (!file_->isOptionReadSuccessfully()) {
        setResult("Cannot load selected file for zones info.", false);
        return;
    }
    const std::string names = file_->getStringValue(zonesSection, "Names", "");
    if (names.empty()) {
        setResult("Zone name(s) was not found.", false);
        return;
    }
    zoneNames_ = listItems(names);
    if (zoneNames_.empty() || qcl::hasDuplicates(zoneNames_)) return;

    for (const auto& name : zoneNames_) {
        zoneServers_.emplace_back(name, file_->getStringValue(name, "Servers", ""));
    }
    if (zoneServers_.empty()) return;

    for (std::size_t i = 0; i < zoneNames_.size(); ++i) {
        const std::string& name = zoneNames_[i];
        Zone zone;
        zone.setKind(Zone::kindZonesFile);
        zone.setZoneNumber(static_cast<std::uint8_t>(i % 8));
        zone.setSequential(file_->getStringValue(name, "SelectionMode", "SEQ") == "SEQ");
        zone.setName(fieldText(name, Zone::nameSize));
        zones_.push_back(zone);
    }
    if (!validateServersValues()) {
        servers_.clear();
        return;
    }
    setResult("", true);
}

bool ZonesFileHandler::validateServersValues() {
    for (const auto& [zoneName, serverList] : zoneServers_) {
        const std::vector<std::string> names = listItems(serverList);
        if (qcl::hasDuplicates(names)) return false;
        const std::uint8_t zoneNumber = getZoneNumber(zoneName);
        for (const auto& serverName : names) {
            const std::string section = zoneName + "." + serverName;
            const Server server = getServerValues(section, zoneNumber);
            if (!validateServerValues(section, server)) return false;
            servers_.emplace(zoneName, server);
        }
    }
    return true;
}

Server ZonesFileHandler::getServerValues(const std::string& section, std::uint8_t zoneNumber) const {
    Server server;
    server.setKind(Server::kindZonesFile);
    server.setZoneNumber(zoneNumber);
    server.setServerId(file_->getUint32Value(section, "ID", 0));
    server.setTunnelPort(file_->getUint16Value(section, "Port", Server::defaultTunnelPort));
    server.setWeight(static_cast<std::uint8_t>(file_->getUint8Value(section, "Weight", maximumWeight)));
    server.setEnabled(file_->getBoolValue(section, "Enabled", true));
    server.setName(fieldText(file_->getStringValue(section, "Name", ""), Server::nameSize));
    const std::string address = file_->getStringValue(section, "Address", "");
    if (IpUtils::isIpValid(address)) {
        const std::uint32_t networkOrder = IpUtils::toIP(address, ByteOrder::Network);
        server.setIPv4Bytes({static_cast<std::uint8_t>(networkOrder), static_cast<std::uint8_t>(networkOrder >> 8),
                             static_cast<std::uint8_t>(networkOrder >> 16),
                             static_cast<std::uint8_t>(networkOrder >> 24)});
    } else {
        server.setAddressKind(Server::HostName);
        // A cut address would be another address: too long to store reads as no address.
        if (address.size() <= Server::addressSize) server.setAddressText(address);
    }
    return server;
}

bool ZonesFileHandler::validateServerValues(const std::string& section, const Server& server) {
    std::string error;
    if (server.serverId() == 0) {
        error += replaceSection("ID of server [%1%] is not valid.", section);
    }
    const std::string address = file_->getStringValue(section, "Address", "");
    const bool addressFits = address.size() <= Server::addressSize;
    if ((server.addressKind() == Server::IPv4 && !IpUtils::isIpSubnetValid(addressText(server), "32")) ||
        !addressFits) {
        if (!error.empty()) error += ' ';
        error += replaceSection("IP of server [%1%] is incorrect.", section);
    }
    // The stored weight has 7 bits: a larger value in the file is refused, not wrapped.
    const std::int32_t weight = file_->getLongValue(section, "Weight", maximumWeight);
    if (weight < 0 || weight > maximumWeight) {
        if (!error.empty()) setResult(error, false);
        return false;
    }
    if (!error.empty()) {
        setResult(error, false);
        return false;
    }
    return true;
}

std::vector<Zone> ZonesFileHandler::getZones() const {
    return valid_ ? zones_ : std::vector<Zone>{};
}

std::vector<Server> ZonesFileHandler::getServers() const {
    std::vector<Server> servers;
    if (!valid_) return servers;
    for (const auto& entry : servers_) servers.push_back(entry.second);
    return servers;
}

std::vector<Server> ZonesFileHandler::getServers(const std::string& zoneName) const {
    std::vector<Server> servers;
    if (!valid_ || zoneName.empty()) return servers;
    const auto range = servers_.equal_range(zoneName);
    for (auto it = range.first; it != range.second; ++it) servers.push_back(it->second);
    return servers;
}

std::uint16_t ZonesFileHandler::getDefaultPort() const {
    return file_->getUint16Value(zonesSection, "DefaultPort", defaultPort);
}

void ZonesFileHandler::setDefaultPort(std::uint16_t port) {
    file_->setLongValue(zonesSection, "DefaultPort", port);
}

std::uint8_t ZonesFileHandler::getDefaultZone() const {
    return file_->getUint8Value(zonesSection, "DefaultZone", 0);
}

std::uint8_t ZonesFileHandler::getZoneNumber(const std::string& zoneName) const {
    const std::string stored = fieldText(zoneName, Zone::nameSize);
    for (const auto& zone : zones_) {
        if (zone.name() == stored) return zone.zoneNumber();
    }
    return 0;
}

std::string ZonesFileHandler::getZoneNameByNumber(const std::vector<Zone>& zones, std::uint8_t number) {
    for (const auto& zone : zones) {
        if (zone.zoneNumber() == number) return zone.name();
    }
    return "";
}

std::string ZonesFileHandler::getAllZoneNames(const std::vector<Zone>& zones) {
    std::vector<std::string> names;
    for (const auto& zone : zones) names.push_back(zone.name());
    return join(names);
}

std::string ZonesFileHandler::getRelatedServersNames(const std::vector<Server>& servers, std::uint8_t number) {
    std::vector<std::string> names;
    for (const auto& server : servers) {
        if (server.zoneNumber() == number) names.push_back(server.name());
    }
    return join(names);
}

void ZonesFileHandler::updateValues(const std::vector<Zone>& zones, const std::vector<Server>& servers,
                                    std::uint8_t defaultZone) {
    for (const auto& zone : zones) requireWritableName("zone name", zone.name(), false);
    for (const auto& server : servers) {
        requireWritableName("server name", server.name(), false);
        requireWritableName("server address", addressText(server), true);
    }
    const std::uint16_t port = getDefaultPort();

    std::string text;
    text += "[Zones]\n";
    text += "Names = " + getAllZoneNames(zones) + "\n";
    text += "DefaultZone = " + std::to_string(defaultZone) + "\n";
    text += "DefaultPort = " + std::to_string(port) + "\n";
    for (const auto& zone : zones) {
        text += "\n[" + zone.name() + "]\n";
        text += std::string("SelectionMode = ") + (zone.isSequential() ? "SEQ" : "RND") + "\n";
        text += "Servers = " + getRelatedServersNames(servers, zone.zoneNumber()) + "\n";
    }
    for (const auto& server : servers) {
        text += "\n[" + getZoneNameByNumber(zones, server.zoneNumber()) + "." + server.name() + "]\n";
        text += "ID = " + std::to_string(server.serverId()) + "\n";
        text += "Name = " + server.name() + "\n";
        text += "Address = " + addressText(server) + "\n";
        text += "Port = " + std::to_string(server.tunnelPort()) + "\n";
        text += "Weight = " + std::to_string(server.weight()) + "\n";
        text += std::string("Enabled = ") + (server.isEnabled() ? "true" : "false") + "\n";
    }

    Utilities::AtomicFileOptions options;
    options.followLink = true;
    try {
        Utilities::replaceFileAtomically(path_, text.data(), text.size(), options);
    } catch (const Utilities::AtomicFileError&) {
        throw WriteConfigFileException();
    }
    file_->reload();
    checkFormatValidity();
}

}  // namespace quilox
