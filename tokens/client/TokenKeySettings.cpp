#include "TokenKeySettings.h"

#include <cctype>

#include <Poco/Exception.h>
#include <openssl/crypto.h>

namespace quilox {
namespace TokenKeySettings {

Utilities::Binary hexKey(const ConfigFile& config, const std::string& key, const std::string& defaultHex,
                         std::size_t bytes)
{
    const std::string name = std::string(section) + "/" + key;
    std::string hex = config.getStringValue(section, key, defaultHex);
    struct Wipe
    {
        std::string& text;
        ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
    } wipe{hex};
    if (hex.empty())
        throw Poco::NotFoundException("setting " + name + " is not set");
    const bool digitsOnly = std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!digitsOnly || hex.size() != 2 * bytes)
        throw Poco::InvalidArgumentException("setting " + name + " must be " + std::to_string(2 * bytes) +
                                             " hexadecimal digits");
    return Utilities::Binary(hex);
}

Utilities::Binary channelKey(const ConfigFile& config)
{
    return hexKey(config, channelKeyName, defaultChannelKey, 32);
}

Utilities::Binary databaseSeedKey(const ConfigFile& config) { return hexKey(config, databaseSeedKeyName, "", 16); }

Utilities::Binary autoLoginKey(const ConfigFile& config) { return hexKey(config, autoLoginKeyName, "", 16); }

} // namespace TokenKeySettings
} // namespace quilox
