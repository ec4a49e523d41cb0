// The settings the tunnel service reads, from a shared option source.
#pragma once

#include "config/SystemOption.h"

#include <cstdint>
#include <memory>
#include <string>

// Holds no values of its own: a getter passes its arguments on and returns whatever the source
// answers at that moment, including the default it falls back to.
class SystemSetting {
public:
    // The source must not be null, because the getters dereference it without a check.
    explicit SystemSetting(std::shared_ptr<SystemOption> option) : option_(std::move(option)) {}

    std::string getStringValue(const std::string& section, const std::string& key,
                               const std::string& defaultValue) const {
        return option_->getStringValue(section, key, defaultValue);
    }
    std::int32_t getLongValue(const std::string& section, const std::string& key, std::int32_t defaultValue) const {
        return option_->getLongValue(section, key, defaultValue);
    }
    bool getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const {
        return option_->getBoolValue(section, key, defaultValue);
    }
    const std::shared_ptr<SystemOption>& option() const { return option_; }

private:
    // Shared ownership keeps the source alive for as long as this object exists, whoever else lets
    // go of it.
    std::shared_ptr<SystemOption> option_;
};
