#pragma once

#include <cstdint>
#include <optional>

#include "Token.h"

namespace quilox {

// Where the client's own data stands on a token of each kind.
struct ProductDataLayout
{
    static constexpr std::uint16_t settingsSize = 8;
    static constexpr std::uint16_t zoneSize = 40;
    static constexpr std::uint16_t serverSize = 80;
    static constexpr std::uint16_t praxSettingsSize = 100;
    static constexpr unsigned maxZones = 6;
    static constexpr unsigned maxServers = 12;

    TokenLib::Token::MemoryType memory;
    std::uint16_t settings;
    std::uint16_t zones;
    std::uint16_t servers;
    std::uint16_t praxSettings;
    std::uint8_t firstAuthenticationKeySlot;
    // Key slots the kind has; 0 when the device decides.
    unsigned keySlots;

    std::uint16_t end() const { return static_cast<std::uint16_t>(praxSettings + praxSettingsSize); }

    // None for certificate and PKCS#12 tokens, which carry no product data.
    static std::optional<ProductDataLayout> of(TokenLib::Token::Type type);
};

} // namespace quilox
