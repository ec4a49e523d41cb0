#include "QuiloxToken.h"

#include <algorithm>
#include <limits>

#include <Poco/Exception.h>

#include "Config/ConfigFile.h"
#include "TokenKeySettings.h"

namespace quilox {
namespace {

using TokenLib::Token;
using Cipher = Crypto::CipherEngine::Cipher;

const Utilities::Binary noKey;
const Token::Access keyAccess{1};
const Token::KeyType keyType{6};

} // namespace

QuiloxToken::QuiloxToken(TokenLib::Token* token) : mToken(token)
{
    if (token == nullptr)
        throw Poco::NullPointerException("no token to wrap");
    mLayout = ProductDataLayout::of(token->type());
}

const ProductDataLayout& QuiloxToken::layout() const
{
    if (!mLayout)
        throw Poco::NotImplementedException("this token kind carries no product data");
    return *mLayout;
}

void QuiloxToken::open()
{
    if (type() == Token::Brix3)
        mToken->open(Token::Secure, Token::SecureChannelUser, TokenKeySettings::channelKey(configInstance()),
                     Crypto::CipherEngine::Zelk2FastCbc);
    else
        mToken->open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Zelk2FastCbc);
    readBitwiseFields();
}

void QuiloxToken::changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin)
{
    mToken->changePIN(user, oldPin, newPin);
}

void QuiloxToken::changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk)
{
    mToken->changePUK(user, oldPuk, newPuk);
}

void QuiloxToken::setPIN(UserType user, const std::wstring& adminPinOrPuk, const std::wstring& newPin)
{
    mToken->setPIN(user, adminPinOrPuk, newPin);
}

std::uint8_t QuiloxToken::getPinRetryLeft(UserType user)
{
    std::uint8_t retries = 0xFF;
    mToken->getPinRetryLeft(user, retries);
    return retries;
}

void QuiloxToken::read(std::uint16_t offset, unsigned char* buffer, std::uint16_t length)
{
    mToken->readMemory(layout().memory, offset, buffer, length, noKey);
}

void QuiloxToken::write(std::uint16_t offset, const unsigned char* data, std::uint16_t length)
{
    mToken->writeMemory(layout().memory, offset, data, length, noKey);
}

// The kinds without product data have no memory: reads leave their outputs as they were (so
// no zones, no servers), writes change nothing.

void QuiloxToken::readBitwiseFields()
{
    if (!carriesProductData())
        return;
    TokenSettingsBlock block;
    read(layout().settings, block.bytes().data(), ProductDataLayout::settingsSize);
    mSettings = block;
}

void QuiloxToken::writeBitwiseFields()
{
    if (!carriesProductData())
        return;
    write(layout().settings, mSettings.bytes().data(), ProductDataLayout::settingsSize);
}

void QuiloxToken::readZones(std::vector<Zone>& zones)
{
    zones.clear();
    if (!carriesProductData())
        return;
    const std::uint16_t at = layout().zones;
    const unsigned count = std::min<unsigned>(mSettings.getZoneCount(), ProductDataLayout::maxZones);
    if (count == 0)
        return;
    std::vector<unsigned char> bytes(count * ProductDataLayout::zoneSize);
    read(at, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    for (unsigned i = 0; i < count; ++i) {
        Zone zone;
        std::copy_n(bytes.begin() + i * Zone::size, Zone::size, zone.bytes().begin());
        zones.push_back(zone);
    }
}

void QuiloxToken::writeZones(const std::vector<Zone>& zones)
{
    if (!carriesProductData())
        return;
    if (zones.size() > ProductDataLayout::maxZones)
        throw Poco::InvalidArgumentException("a token holds at most 6 zones");
    if (!zones.empty()) {
        std::vector<unsigned char> bytes;
        for (const Zone& zone : zones)
            bytes.insert(bytes.end(), zone.bytes().begin(), zone.bytes().end());
        write(layout().zones, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    }
    mSettings.setZoneCount(static_cast<std::uint8_t>(zones.size()));
}

std::array<std::uint8_t, 80> QuiloxToken::serverToToken(const Server& server)
{
    std::array<std::uint8_t, 80> record{};
    const auto& b = server.bytes();
    record[0] = b[0];
    record[1] = static_cast<std::uint8_t>(b[1] & 0x7F);
    std::copy_n(b.begin() + 2, Server::fieldsSize - 2, record.begin() + 4);
    return record;
}

Server QuiloxToken::serverFromToken(const std::uint8_t* record)
{
    Server server;
    auto& b = server.bytes();
    b[0] = record[0];
    b[1] = static_cast<std::uint8_t>(record[1] & 0x7F);
    std::copy_n(record + 4, Server::fieldsSize - 2, b.begin() + 2);
    return server;
}

void QuiloxToken::readServers(std::vector<Server>& servers)
{
    if (mServersCached) {
        servers = mServers;
        return;
    }
    servers.clear();
    if (!carriesProductData())
        return;
    const std::uint16_t at = layout().servers;
    const unsigned count = std::min<unsigned>(mSettings.getServerCount(), ProductDataLayout::maxServers);
    if (count > 0) {
        std::vector<unsigned char> bytes(count * ProductDataLayout::serverSize);
        read(at, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
        for (unsigned i = 0; i < count; ++i)
            servers.push_back(serverFromToken(bytes.data() + i * ProductDataLayout::serverSize));
    }
    mServers = servers;
    mServersCached = true;
}

void QuiloxToken::writeServers(const std::vector<Server>& servers)
{
    if (!carriesProductData())
        return;
    if (servers.size() > ProductDataLayout::maxServers)
        throw Poco::InvalidArgumentException("a token holds at most 12 servers");
    if (!servers.empty()) {
        std::vector<unsigned char> bytes;
        for (const Server& server : servers) {
            const auto record = serverToToken(server);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        write(layout().servers, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    }
    mSettings.setServerCount(static_cast<std::uint8_t>(servers.size()));
    // The cache holds what a read gives back.
    mServers.clear();
    for (const Server& server : servers)
        mServers.push_back(serverFromToken(serverToToken(server).data()));
    mServersCached = true;
}

void QuiloxToken::readPraxSettings(PraxSettings& settings)
{
    if (!carriesProductData())
        return;
    PraxSettings read_;
    read(layout().praxSettings, read_.bytes().data(), ProductDataLayout::praxSettingsSize);
    settings = read_;
}

void QuiloxToken::writePraxSettings(const PraxSettings& settings)
{
    if (!carriesProductData())
        return;
    write(layout().praxSettings, settings.bytes().data(), ProductDataLayout::praxSettingsSize);
}

Utilities::Binary QuiloxToken::serialNumber() const
{
    const Utilities::Binary serial = mToken->serialNumber();
    switch (type()) {
    case Token::Virtual:
        if (serial.length() < 4)
            throw Poco::InvalidArgumentException("virtual token serial shorter than 4 bytes");
        return Utilities::Binary(std::string("4D4C")) + serial.right(4);
    case Token::Certificate: return serial;
    default:
        if (serial.length() < 6)
            throw Poco::InvalidArgumentException("token serial shorter than 6 bytes");
        return serial.left(6);
    }
}

void QuiloxToken::requireSlot(unsigned slot) const
{
    const unsigned slots = layout().keySlots;
    if (slot > std::numeric_limits<std::uint8_t>::max() || (slots != 0 && slot >= slots))
        throw Poco::InvalidArgumentException("key slot " + std::to_string(slot) + " is not on this token");
}

std::uint8_t QuiloxToken::getKeyIndex(bool forZone, std::uint8_t n) const
{
    const ProductDataLayout& l = layout();
    unsigned slot = 0;
    if (forZone) {
        if (n >= ProductDataLayout::maxZones)
            throw Poco::InvalidArgumentException("zone key number above 5");
        slot = l.firstAuthenticationKeySlot + (type() == Token::Brix2 ? 2u * n : n);
    } else {
        if (type() != Token::Brix2 && type() != Token::Virtual)
            throw Poco::NotImplementedException("this token kind holds no such key");
        if (n == 1)
            slot = 2;
        else if (n >= 10 && n <= 41)
            slot = 2u * n - 10;
        else
            throw Poco::InvalidArgumentException("no key slot for key number " + std::to_string(n));
    }
    requireSlot(slot);
    return static_cast<std::uint8_t>(slot);
}

void QuiloxToken::setAuthenticationKey(bool forZone, std::uint8_t n, const Utilities::Binary& key) const
{
    if (key.length() < 32)
        throw Poco::InvalidArgumentException("authentication key shorter than 32 bytes");
    const std::uint8_t slot = getKeyIndex(forZone, n);
    if (type() == Token::Brix2) {
        requireSlot(slot + 1u);
        mToken->setKey(keyAccess, slot, key.left(16), Crypto::CipherEngine::Null);
        mToken->setKey(keyAccess, static_cast<std::uint8_t>(slot + 1), key.mid(16, 16), Crypto::CipherEngine::Null);
    } else {
        const Cipher cipher = type() == Token::Pkcs11 ? Crypto::CipherEngine::Aes256Cbc : Crypto::CipherEngine::Null;
        mToken->setKey(keyAccess, slot, key, cipher);
    }
}

void QuiloxToken::encryptByAuthenticationKey(bool forZone, std::uint8_t n, unsigned char* buffer,
                                             std::size_t length) const
{
    if (length > std::numeric_limits<std::uint16_t>::max())
        throw Poco::InvalidArgumentException("buffer too long for a token");
    if (length != 0 && buffer == nullptr)
        throw Poco::InvalidArgumentException("no buffer");
    const std::uint8_t slot = getKeyIndex(forZone, n);
    const Utilities::Binary zeroIv(16, 0);
    if (forZone && type() != Token::Brix2) {
        const Cipher cipher =
            type() == Token::Pkcs11 ? Crypto::CipherEngine::Aes256Cbc : Crypto::CipherEngine::Zelk2FastCbc;
        std::uint16_t outLength = static_cast<std::uint16_t>(length);
        mToken->encrypt(cipher, keyType, slot, zeroIv, buffer, static_cast<std::uint16_t>(length), buffer, outLength);
        return;
    }
    if (length % 2 != 0)
        throw Poco::InvalidArgumentException("buffer of odd length for two key halves");
    if (type() == Token::Brix2 && length != 32)
        throw Poco::InvalidArgumentException("Brix2 tokens encrypt two halves of 16 bytes");
    requireSlot(slot + 1u);
    const auto half = static_cast<std::uint16_t>(length / 2);
    std::uint16_t outLength = half;
    mToken->encrypt(Crypto::CipherEngine::Aes128Ecb, keyType, slot, zeroIv, buffer, half, buffer, outLength);
    outLength = half;
    mToken->encrypt(Crypto::CipherEngine::Aes128Ecb, keyType, static_cast<std::uint8_t>(slot + 1), zeroIv,
                    buffer + half, half, buffer + half, outLength);
}

Utilities::Binary QuiloxToken::generateDatabaseKey() const
{
    if (type() != Token::Brix2)
        throw Poco::NotImplementedException("database keys come from Brix2 tokens only");
    return generateDatabaseKey(TokenKeySettings::databaseSeedKey(configInstance()));
}

Utilities::Binary QuiloxToken::generateDatabaseKey(const Utilities::Binary& seedKey) const
{
    if (type() != Token::Brix2)
        throw Poco::NotImplementedException("database keys come from Brix2 tokens only");
    Utilities::Binary seed(32, 0);
    mToken->readMemory(Token::DeveloperMemory, 32, seed.data(), 32, noKey);
    auto aes = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Ecb);
    aes->setPaddingState(false);
    aes->setKey(seedKey);
    Utilities::Binary key(32, 0);
    aes->decrypt(seed.data(), 32, key.data(), Utilities::Binary(16, 0));
    const Utilities::Binary zeroIv(16, 0);
    std::uint16_t outLength = 16;
    mToken->encrypt(Crypto::CipherEngine::Aes128Ecb, keyType, 4, zeroIv, key.data(), 16, key.data(), outLength);
    outLength = 16;
    mToken->encrypt(Crypto::CipherEngine::Aes128Ecb, keyType, 5, zeroIv, key.data() + 16, 16, key.data() + 16,
                    outLength);
    return key;
}

} // namespace quilox
