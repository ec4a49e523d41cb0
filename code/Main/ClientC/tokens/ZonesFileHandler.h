#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Server.h"
#include "Zone.h"

namespace quilox {

class ConfigFile;

// Reads, validates and writes a zones file: the zones and servers of a token that has
// no memory of its own, kept as an INI file. File content never throws: a problem leaves
// the handler invalid with a last error text (possibly empty) and empty results.
class ZonesFileHandler {
public:
    static constexpr std::uint16_t defaultPort = 999;

    explicit ZonesFileHandler(const std::string& path);
    ~ZonesFileHandler();
    ZonesFileHandler(const ZonesFileHandler&) = delete;
    ZonesFileHandler& operator=(const ZonesFileHandler&) = delete;

    bool isValid() const { return valid_; }
    const std::string& getLastError() const { return lastError_; }

    std::vector<Zone> getZones() const;
    std::vector<Server> getServers() const;
    std::vector<Server> getServers(const std::string& zoneName) const;
    std::uint16_t getDefaultPort() const;
    // Stores the port as "DefaultPort" of the file; write failures raise the configuration
    // file's exception.
    void setDefaultPort(std::uint16_t port);
    std::uint8_t getDefaultZone() const;
    // The zone number of the first zone named so (the name as stored, at most 32 bytes); 0 if none.
    std::uint8_t getZoneNumber(const std::string& zoneName) const;

    static std::string getZoneNameByNumber(const std::vector<Zone>& zones, std::uint8_t number);
    static std::string getAllZoneNames(const std::vector<Zone>& zones);
    static std::string getRelatedServersNames(const std::vector<Server>& servers, std::uint8_t number);

    void setResult(const std::string& text, bool valid);

    // Rewrites the whole file in one atomic replacement, keeping its "DefaultPort", then
    // reads it back. Names that the file format cannot hold (empty, with a control
    // character, ",", "[" or "]") are refused with Poco::InvalidArgumentException and
    // nothing is written; write failures raise the configuration file's exception.
    void updateValues(const std::vector<Zone>& zones, const std::vector<Server>& servers,
                      std::uint8_t defaultZone);

private:
    void checkFormatValidity();
    bool validateServersValues();
    Server getServerValues(const std::string& section, std::uint8_t zoneNumber) const;
    bool validateServerValues(const std::string& section, const Server& server);
    void clearResults();

    std::string path_;
    bool valid_ = false;
    std::string lastError_;
    std::unique_ptr<ConfigFile> file_;
    std::vector<std::string> zoneNames_;
    std::vector<std::pair<std::string, std::string>> zoneServers_;
    std::multimap<std::string, Server> servers_;
    std::vector<Zone> zones_;
};

}  // namespace quilox
