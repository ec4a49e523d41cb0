// A source of options by section and key, as the tunnel service reads and writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quilox {
class ConfigFile;
}

class SystemOption {
public:
    virtual ~SystemOption() = default;

    // Loads the options again; false when they could not be read.
    virtual bool readOptions() = 0;
    virtual bool reload() = 0;
    // Each getter gives the default for anything missing or unreadable.
    virtual std::string getStringValue(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const = 0;
    virtual std::int32_t getLongValue(const std::string& section, const std::string& key,
                                      std::int32_t defaultValue) const = 0;
    virtual double getDoubleValue(const std::string& section, const std::string& key, double defaultValue) const = 0;
    virtual bool getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const = 0;
    // Each setter reads the options again, sets the one entry and saves; true when all went well.
    virtual bool setStringValue(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual bool setLongValue(const std::string& section, const std::string& key, std::int32_t value) = 0;
    virtual bool setDoubleValue(const std::string& section, const std::string& key, double value) = 0;
    virtual bool setBoolValue(const std::string& section, const std::string& key, bool value) = 0;
    virtual bool saveOptions() = 0;
    // Removes every entry and saves.
    virtual bool clearOptions() = 0;
    virtual bool clearContents() = 0;
    // The section names, sorted, as the options stand now; none when they cannot be read.
    virtual std::vector<std::string> getAllSection() = 0;
    // The document the options are read from.
    virtual std::shared_ptr<quilox::ConfigFile> underlyingObject() const = 0;
};
