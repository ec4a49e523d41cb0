// Options of one INI file (the option file of the tunnel service), through ConfigFile.
#pragma once

#include "config/SystemOption.h"

#include <memory>
#include <mutex>
#include <string>

class IniOption final : public SystemOption {
public:
    // Reads the file; a file that cannot be read gives every default.
    explicit IniOption(std::string path);

    bool readOptions() override;
    bool reload() override { return readOptions(); }
    std::string getStringValue(const std::string& section, const std::string& key,
                               const std::string& defaultValue) const override;
    std::int32_t getLongValue(const std::string& section, const std::string& key,
                              std::int32_t defaultValue) const override;
    // A value of at most 63 characters that is a decimal number as a whole; else the default.
    double getDoubleValue(const std::string& section, const std::string& key, double defaultValue) const override;
    // True for a value starting with t, y or 1 or "on", false for f, n, 0 or "off" (any case).
    bool getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const override;
    bool setStringValue(const std::string& section, const std::string& key, const std::string& value) override;
    // Decimal text.
    bool setLongValue(const std::string& section, const std::string& key, std::int32_t value) override;
    // Six decimals.
    bool setDoubleValue(const std::string& section, const std::string& key, double value) override;
    // "true" or "false".
    bool setBoolValue(const std::string& section, const std::string& key, bool value) override;
    bool saveOptions() override;
    bool clearOptions() override;
    bool clearContents() override { return clearOptions(); }
    std::vector<std::string> getAllSection() override;
    std::shared_ptr<quilox::ConfigFile> underlyingObject() const override;

    const std::string& path() const { return path_; }

private:
    template <typename Change>
    bool change(Change step);

    std::string path_;
    mutable std::mutex mutex_;
    std::shared_ptr<quilox::ConfigFile> file_;
};
