#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PraxSettings.h"
#include "ProductDataLayout.h"
#include "Server.h"
#include "Token.h"
#include "TokenSettingsBlock.h"
#include "Utilities/NonCopyable.h"
#include "Zone.h"

namespace quilox {

// The client's view of one token: forwards the token operations and keeps the client's own
// data (settings bits, zones, servers, tunnel settings, authentication keys) on it.
// The wrapped token belongs to the token manager.
class QuiloxToken : public Utilities::NonCopyable
{
public:
    using UserType = TokenLib::Token::UserType;

    explicit QuiloxToken(TokenLib::Token* token);

    TokenLib::Token* getRawToken() const { return mToken; }
    // False for the certificate and PKCS#12 kinds, whose reads of product data give nothing
    // and whose writes of it change nothing.
    bool carriesProductData() const { return mLayout.has_value(); }

    TokenLib::Token::Type type() const { return mToken->type(); }
    std::wstring path() const { return mToken->path(); }
    std::wstring name() const { return mToken->name(); }
    // Opens the token and reads its settings block.
    void open();
    void close() { mToken->close(); }
    void setName(const std::wstring& name) { mToken->setName(name); }
    void login(UserType user, const std::wstring& pin) { mToken->login(user, pin); }
    void logout() { mToken->logout(); }
    void changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin);
    void changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk);
    void setPIN(UserType user, const std::wstring& adminPinOrPuk, const std::wstring& newPin);
    void setAutoLogin(const std::wstring& pin, const Utilities::Binary& key) { mToken->setAutoLogin(pin, key); }
    void resetAutoLogin() { mToken->resetAutoLogin(); }
    bool isAutoLogin() { return mToken->isAutoLogin(); }
    void autoLogin(const Utilities::Binary& key) { mToken->autoLogin(key); }
    // 0xFF when the token reports no count.
    std::uint8_t getPinRetryLeft(UserType user);

    void readBitwiseFields();
    void writeBitwiseFields();
    // The settings bits, in memory; writeBitwiseFields() stores them.
    void setVersion(std::uint8_t version) { mSettings.setVersion(version); }
    std::uint8_t getVersion() const { return mSettings.getVersion(); }
    void lockToken(bool locked) { mSettings.lockToken(locked); }
    bool isTokenLocked() const { return mSettings.isTokenLocked(); }
    std::uint8_t getZoneCount() const { return mSettings.getZoneCount(); }
    void setDefaultZone(std::uint8_t zone) { mSettings.setDefaultZone(zone); }
    std::uint8_t getDefaultZone() const { return mSettings.getDefaultZone(); }
    std::uint8_t getServerCount() const { return mSettings.getServerCount(); }
    void setForceChangePIN(bool force) { mSettings.setForceChangePIN(force); }
    bool getForceChangePIN() const { return mSettings.getForceChangePIN(); }
    void setMinPinLength(std::uint8_t length) { mSettings.setMinPinLength(length); }
    std::uint8_t getMinPinLength() const { return mSettings.getMinPinLength(); }
    void setForcePinComplexity(bool force) { mSettings.setForcePinComplexity(force); }
    bool getForcePinComplexity() const { return mSettings.getForcePinComplexity(); }
    const TokenSettingsBlock& settingsBlock() const { return mSettings; }

    // At most 6 zones and 12 servers are read, whatever the counts say; writing more is
    // refused with Poco::InvalidArgumentException before anything is written. On a kind without
    // product data the reads give no records and leave the tunnel settings given as they are.
    void readZones(std::vector<Zone>& zones);
    void writeZones(const std::vector<Zone>& zones);
    void readServers(std::vector<Server>& servers);
    void writeServers(const std::vector<Server>& servers);
    void readPraxSettings(PraxSettings& settings);
    void writePraxSettings(const PraxSettings& settings);

    // Server records as they stand on a token: two zero bytes after the first two, and the
    // first 16-bit field without its bit 15.
    static std::array<std::uint8_t, 80> serverToToken(const Server& server);
    static Server serverFromToken(const std::uint8_t* record);

    Utilities::Binary serialNumber() const;
    // The key slot of a zone key (forZone) or of another key; slots the kind lacks are refused.
    std::uint8_t getKeyIndex(bool forZone, std::uint8_t n) const;
    void setAuthenticationKey(bool forZone, std::uint8_t n, const Utilities::Binary& key) const;
    // In place.
    void encryptByAuthenticationKey(bool forZone, std::uint8_t n, unsigned char* buffer, std::size_t length) const;
    // Brix2 only; the seed key is the client's setting, or the 16 bytes given.
    Utilities::Binary generateDatabaseKey() const;
    Utilities::Binary generateDatabaseKey(const Utilities::Binary& seedKey) const;

private:
    const ProductDataLayout& layout() const;
    void requireSlot(unsigned slot) const;
    void read(std::uint16_t offset, unsigned char* buffer, std::uint16_t length);
    void write(std::uint16_t offset, const unsigned char* data, std::uint16_t length);

    TokenLib::Token* mToken;
    std::optional<ProductDataLayout> mLayout;
    TokenSettingsBlock mSettings;
    std::vector<Server> mServers;
    bool mServersCached = false;
};

} // namespace quilox
