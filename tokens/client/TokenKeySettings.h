#pragma once

#include <cstddef>
#include <string>

#include "Config/ConfigFile.h"
#include "Utilities/Binary.h"

namespace quilox {

// Keys the client takes from its settings (section "Token"), written as hex digits. Their
// values are never logged or put into an error text.
namespace TokenKeySettings {

constexpr const char* section = "Token";
constexpr const char* channelKeyName = "ChannelKey";
constexpr const char* databaseSeedKeyName = "DatabaseSeedKey";
constexpr const char* autoLoginKeyName = "AutoLoginKey";
constexpr const char* defaultChannelKey = "b7d41e9a2c6f083e5d1b7a94c2e6f0a84f2c9e1d7a3b6058e2d9c4a17f3b0e65";

// The key of a setting: exactly 2 × bytes hex digits, else Poco::InvalidArgumentException;
// a missing setting without a default gives Poco::NotFoundException.
Utilities::Binary hexKey(const ConfigFile& config, const std::string& key, const std::string& defaultHex,
                         std::size_t bytes);

// 32 bytes: the channel of Brix3 tokens.
Utilities::Binary channelKey(const ConfigFile& config);
// 16 bytes: the seed of the database key on Brix2 tokens.
Utilities::Binary databaseSeedKey(const ConfigFile& config);
// 16 bytes: the auto-login records of tokens.
Utilities::Binary autoLoginKey(const ConfigFile& config);

} // namespace TokenKeySettings
} // namespace quilox
