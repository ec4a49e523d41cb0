#include <map>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "FakeScanner.h"
#include "QuiloxToken.h"
#include "QuiloxTokenManager.h"
#include "TokenExceptions.h"
#include "TokenManager.h"
#include "VirtualTokenFiles.h"

using quilox::QuiloxToken;
using TokenLib::Token;

namespace {

const Utilities::Binary noKey;

class VirtualWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.file("t.usf");
        quilox::QuiloxTokenManager::instance().createVirtualToken(TestFiles::wide(path), TestFiles::serial(0xF1), L"1234");
        raw = std::make_unique<TokenLib::VirtualToken>(TestFiles::wide(path));
        wrapper = std::make_unique<QuiloxToken>(raw.get());
        wrapper->open();
        raw->init(Utilities::Binary());
    }
    void TearDown() override { quilox::QuiloxTokenManager::release(); }

    std::vector<unsigned char> freeMemory(std::uint16_t offset, std::uint16_t length)
    {
        std::vector<unsigned char> bytes(length);
        raw->readMemory(Token::FreeMemory, offset, bytes.data(), length, noKey);
        return bytes;
    }
    static quilox::Zone zone(std::uint8_t number, const std::string& name)
    {
        quilox::Zone z;
        z.setKind(quilox::Zone::kindZonesFile);
        z.setZoneNumber(number);
        z.setName(name);
        z.setUserId(1000u + number);
        return z;
    }
    static quilox::Server server(std::uint32_t id)
    {
        quilox::Server s;
        s.setKind(quilox::Server::kindZonesFile);
        s.setServerId(id);
        s.setName("server" + std::to_string(id));
        s.setIPv4Bytes({10, 0, 0, static_cast<std::uint8_t>(id)});
        s.setTunnelPort(999);
        return s;
    }

    ScratchDirectory dir;
    std::string path;
    std::unique_ptr<TokenLib::VirtualToken> raw;
    std::unique_ptr<QuiloxToken> wrapper;
};

TEST_F(VirtualWrapperTest, NewTokenHoldsNothing)
{
    EXPECT_EQ(wrapper->getVersion(), 0);
    EXPECT_EQ(wrapper->getZoneCount(), 0);
    EXPECT_EQ(wrapper->getServerCount(), 0);
    std::vector<quilox::Zone> zones{zone(1, "x")};
    wrapper->readZones(zones);
    EXPECT_TRUE(zones.empty());
    std::vector<quilox::Server> servers{server(1)};
    wrapper->readServers(servers);
    EXPECT_TRUE(servers.empty());
    quilox::PraxSettings prax;
    wrapper->readPraxSettings(prax);
    EXPECT_EQ(prax, quilox::PraxSettings());
}

TEST_F(VirtualWrapperTest, SerialNumberOfAVirtualToken)
{
    // Serial F1..00: its last four bytes are FD FE FF 00.
    EXPECT_EQ(wrapper->serialNumber().toHexString(), "4D4CFDFEFF00");
}

TEST_F(VirtualWrapperTest, SettingsBitsAndTheirLimits)
{
    wrapper->setDefaultZone(6);
    EXPECT_THROW(wrapper->setDefaultZone(7), Poco::InvalidArgumentException);
    wrapper->setMinPinLength(31);
    EXPECT_THROW(wrapper->setMinPinLength(32), Poco::InvalidArgumentException);
    wrapper->setVersion(15);
    EXPECT_THROW(wrapper->setVersion(16), Poco::InvalidArgumentException);
    wrapper->lockToken(true);
    wrapper->setForceChangePIN(true);
    wrapper->setForcePinComplexity(true);
    wrapper->writeBitwiseFields();
    EXPECT_EQ(freeMemory(0, 3), (std::vector<unsigned char>{0x1F, 0x86, 0x3F}));
    QuiloxToken again(raw.get());
    again.readBitwiseFields();
    EXPECT_EQ(again.getDefaultZone(), 6);
    EXPECT_EQ(again.getMinPinLength(), 31);
    EXPECT_EQ(again.getVersion(), 15);
    EXPECT_TRUE(again.isTokenLocked());
    EXPECT_TRUE(again.getForceChangePIN());
    EXPECT_TRUE(again.getForcePinComplexity());
    // Bytes 3 to 7 are kept as they were read.
    const unsigned char tail[5] = {1, 2, 3, 4, 5};
    raw->writeMemory(Token::FreeMemory, 3, tail, 5, noKey);
    again.readBitwiseFields();
    again.setDefaultZone(2);
    again.writeBitwiseFields();
    EXPECT_EQ(freeMemory(3, 5), (std::vector<unsigned char>{1, 2, 3, 4, 5}));
}

TEST_F(VirtualWrapperTest, ZonesRoundTripAndCountsAreBounded)
{
    wrapper->setVersion(5);
    wrapper->lockToken(true);
    const std::vector<quilox::Zone> zones{zone(0, "a"), zone(3, "b"), zone(6, "c")};
    wrapper->writeZones(zones);
    wrapper->writeBitwiseFields();
    QuiloxToken again(raw.get());
    again.readBitwiseFields();
    EXPECT_EQ(again.getZoneCount(), 3);
    EXPECT_EQ(again.getVersion(), 5);
    EXPECT_TRUE(again.isTokenLocked());
    std::vector<quilox::Zone> read;
    again.readZones(read);
    EXPECT_EQ(read, zones);

    const auto before = freeMemory(0, 1308);
    EXPECT_THROW(wrapper->writeZones(std::vector<quilox::Zone>(7, zone(1, "x"))), Poco::InvalidArgumentException);
    EXPECT_EQ(freeMemory(0, 1308), before);
    EXPECT_EQ(wrapper->getZoneCount(), 3);

    // A count of 7 on the token reads 6 zones, never the server area behind them.
    unsigned char byte0 = static_cast<unsigned char>((7 << 5) | 5);
    raw->writeMemory(Token::FreeMemory, 0, &byte0, 1, noKey);
    again.readBitwiseFields();
    again.readZones(read);
    EXPECT_EQ(read.size(), 6u);
}

TEST_F(VirtualWrapperTest, ServersOnTheTokenAndTheirCache)
{
    std::vector<quilox::Server> servers{server(1), server(2)};
    servers[0].bytes()[1] = 0x80 | 50; // bit 15 of the first field set
    wrapper->writeServers(servers);
    wrapper->writeBitwiseFields();
    // The stored record: the first two bytes, two zero bytes, then the rest.
    const auto record = freeMemory(248, 80);
    EXPECT_EQ(record[1], 50);
    EXPECT_EQ(record[2], 0);
    EXPECT_EQ(record[3], 0);
    EXPECT_TRUE(std::equal(servers[0].bytes().begin() + 2, servers[0].bytes().begin() + 78, record.begin() + 4));

    QuiloxToken again(raw.get());
    again.readBitwiseFields();
    EXPECT_EQ(again.getServerCount(), 2);
    std::vector<quilox::Server> read;
    again.readServers(read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].weight(), 50);
    EXPECT_EQ(read[0].bytes()[1], 50);
    EXPECT_EQ(read[1], servers[1]);
    EXPECT_EQ(read[0].name(), "server1");

    EXPECT_THROW(wrapper->writeServers(std::vector<quilox::Server>(13, server(3))), Poco::InvalidArgumentException);

    // A count of 15 reads at most 12 servers.
    QuiloxToken third(raw.get());
    unsigned char byte1 = static_cast<unsigned char>(15 << 3);
    raw->writeMemory(Token::FreeMemory, 1, &byte1, 1, noKey);
    third.readBitwiseFields();
    third.readServers(read);
    EXPECT_EQ(read.size(), 12u);
    // Once read, the list comes from the cache.
    raw->writeMemory(Token::FreeMemory, 248, std::vector<unsigned char>(80, 0xEE).data(), 80, noKey);
    std::vector<quilox::Server> cached;
    third.readServers(cached);
    EXPECT_EQ(cached, read);
}

TEST_F(VirtualWrapperTest, PraxSettingsRoundTrip)
{
    quilox::PraxSettings settings;
    settings.setPraxPort(4500);
    settings.bytes()[99] = 0x77;
    wrapper->writePraxSettings(settings);
    quilox::PraxSettings read;
    wrapper->readPraxSettings(read);
    EXPECT_EQ(read, settings);
    EXPECT_EQ(freeMemory(1208, 2), (std::vector<unsigned char>{0x94, 0x11}));
}

TEST_F(VirtualWrapperTest, KeyIndexesOfAVirtualToken)
{
    struct Case
    {
        bool forZone;
        int n;
        int slot; // -1: refused
    };
    for (const Case c : {Case{true, 0, 1}, Case{true, 2, 3}, Case{true, 5, 6}, Case{true, 6, -1}, Case{false, 1, 2},
                         Case{false, 10, 10}, Case{false, 40, 70}, Case{false, 41, -1}, Case{false, 9, -1},
                         Case{false, 0, -1}, Case{false, 42, -1}}) {
        SCOPED_TRACE(std::to_string(c.forZone) + "/" + std::to_string(c.n));
        if (c.slot < 0)
            EXPECT_THROW(wrapper->getKeyIndex(c.forZone, static_cast<std::uint8_t>(c.n)),
                         Poco::InvalidArgumentException);
        else
            EXPECT_EQ(wrapper->getKeyIndex(c.forZone, static_cast<std::uint8_t>(c.n)), c.slot);
    }
}

TEST_F(VirtualWrapperTest, EncryptionWithAuthenticationKeys)
{
    raw->login(Token::User, L"1234");
    const Utilities::Binary key(std::string("8899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF0011223344556677"));
    EXPECT_THROW(wrapper->setAuthenticationKey(true, 2, key.left(31)), Poco::InvalidArgumentException);
    wrapper->setAuthenticationKey(true, 2, key);

    // A zone key encrypts with zelk2fast-CBC and a zero IV, as the engine does with the key.
    std::vector<unsigned char> buffer(48);
    for (unsigned i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> expected(buffer.size());
    auto zelk = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    zelk->setPaddingState(false);
    zelk->setKey(key);
    zelk->encrypt(buffer.data(), static_cast<int>(buffer.size()), expected.data(), Utilities::Binary(16, 0));
    wrapper->encryptByAuthenticationKey(true, 2, buffer.data(), buffer.size());
    EXPECT_EQ(buffer, expected);

    // Other keys: AES-128-ECB, the first half under slot i and the second under slot i + 1.
    const Utilities::Binary second(32, 0x3C);
    raw->setKey(Token::Access{1}, 10, key, Crypto::CipherEngine::Null);
    raw->setKey(Token::Access{1}, 11, second, Crypto::CipherEngine::Null);
    std::vector<unsigned char> halves(32, 0x11), reference(32);
    auto aes = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Ecb);
    aes->setPaddingState(false);
    aes->setKey(key.left(16));
    aes->encrypt(halves.data(), 16, reference.data(), Utilities::Binary(16, 0));
    aes->setKey(second.left(16));
    aes->encrypt(halves.data() + 16, 16, reference.data() + 16, Utilities::Binary(16, 0));
    wrapper->encryptByAuthenticationKey(false, 10, halves.data(), halves.size());
    EXPECT_EQ(halves, reference);
    EXPECT_THROW(wrapper->encryptByAuthenticationKey(false, 10, halves.data(), 31), Poco::InvalidArgumentException);
    EXPECT_THROW(wrapper->encryptByAuthenticationKey(true, 2, halves.data(), 70000), Poco::InvalidArgumentException);

    EXPECT_THROW(wrapper->generateDatabaseKey(), Poco::NotImplementedException);
}

TEST(QuiloxTokenKinds, SerialsAndKeyIndexesByKind)
{
    FakeToken brix2(Token::Brix2, L"0"), pkcs11(Token::Pkcs11, L"0"), certificate(Token::Certificate, L"c");
    const Utilities::Binary serial(std::string("0102030405060708090A"));
    for (Token* t : {static_cast<Token*>(&brix2), static_cast<Token*>(&pkcs11), static_cast<Token*>(&certificate)})
        t->init(serial);
    EXPECT_EQ(QuiloxToken(&brix2).serialNumber().toHexString(), "010203040506");
    EXPECT_EQ(QuiloxToken(&pkcs11).serialNumber().toHexString(), "010203040506");
    EXPECT_EQ(QuiloxToken(&certificate).serialNumber(), serial);

    EXPECT_EQ(QuiloxToken(&brix2).getKeyIndex(true, 2), 6);
    EXPECT_EQ(QuiloxToken(&brix2).getKeyIndex(false, 10), 10);
    EXPECT_EQ(QuiloxToken(&pkcs11).getKeyIndex(true, 2), 4);
    EXPECT_THROW(QuiloxToken(&pkcs11).getKeyIndex(false, 10), Poco::NotImplementedException);
    EXPECT_THROW(QuiloxToken(&brix2).encryptByAuthenticationKey(false, 10, nullptr, 0), Poco::InvalidArgumentException);

    EXPECT_EQ(QuiloxToken(&brix2).getPinRetryLeft(Token::User), 0xFF);
}

// The certificate kinds keep no product data: what a login writes to a token (the server
// list, the selection mode, the flags, the tunnel port) changes nothing on them and reads
// back as nothing, as from a token whose memory operations do nothing.
TEST(QuiloxTokenKinds, KindsWithoutProductDataReadNothingAndIgnoreWrites)
{
    for (const Token::Type kind : {Token::Certificate, Token::Pfx})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        FakeToken raw(kind, L"c");
        QuiloxToken token(&raw);
        EXPECT_FALSE(token.carriesProductData());
        ASSERT_NO_THROW(token.open());

        quilox::Zone zone;
        zone.setZoneNumber(0);
        zone.setName("zone");
        quilox::Server server;
        server.setServerId(8);
        server.setName("backup");
        server.setEnabled(true);
        quilox::PraxSettings prax;
        prax.setPraxPort(4500);
        token.lockToken(true);
        ASSERT_NO_THROW(token.writeServers({server}));
        ASSERT_NO_THROW(token.writeZones({zone}));
        ASSERT_NO_THROW(token.writePraxSettings(prax));
        ASSERT_NO_THROW(token.writeBitwiseFields());

        std::vector<quilox::Zone> zones{zone};
        std::vector<quilox::Server> servers{server};
        ASSERT_NO_THROW(token.readZones(zones));
        ASSERT_NO_THROW(token.readServers(servers));
        EXPECT_TRUE(zones.empty());
        EXPECT_TRUE(servers.empty());
        EXPECT_EQ(token.getZoneCount(), 0);
        EXPECT_EQ(token.getServerCount(), 0);
        quilox::PraxSettings given;
        given.setPraxPort(1234);
        ASSERT_NO_THROW(token.readPraxSettings(given));
        EXPECT_EQ(given.getPraxPort(), 1234);
        ASSERT_NO_THROW(token.readBitwiseFields());
    }
    // A kind with product data still stores it.
    FakeToken pkcs11(Token::Pkcs11, L"0");
    EXPECT_TRUE(QuiloxToken(&pkcs11).carriesProductData());
}

// A Brix2-like token: developer memory and key slots in memory, AES-128-ECB by slot.
class Brix2Like : public FakeToken
{
public:
    Brix2Like() : FakeToken(Token::Brix2, L"0"), developer(8192, 0) {}
    void readMemory(MemoryType memory, std::uint16_t offset, unsigned char* buffer, std::uint16_t length,
                    const Utilities::Binary&) override
    {
        ASSERT_EQ(memory, Token::DeveloperMemory);
        std::copy_n(developer.begin() + offset, length, buffer);
    }
    void setKey(Access, std::uint8_t index, const Utilities::Binary& key, Cipher) override { slots[index] = key; }
    void encrypt(Cipher cipher, KeyType, std::uint8_t index, const Utilities::Binary& iv, const unsigned char* in,
                 std::uint16_t length, unsigned char* out, std::uint16_t& outLength) override
    {
        auto engine = Crypto::CipherEngine::create(cipher);
        engine->setPaddingState(false);
        engine->setKey(slots.at(index));
        outLength = static_cast<std::uint16_t>(engine->encrypt(in, length, out, iv));
    }

    std::vector<unsigned char> developer;
    std::map<int, Utilities::Binary> slots;
};

TEST(QuiloxTokenBrix2, DatabaseKeyAndSplitAuthenticationKeys)
{
    Brix2Like token;
    for (int i = 0; i < 32; ++i)
        token.developer[32 + static_cast<unsigned>(i)] = static_cast<unsigned char>(0xA0 + i);
    const Utilities::Binary seedKey(16, 0x21), slot4(16, 0x44), slot5(16, 0x55);
    token.slots[4] = slot4;
    token.slots[5] = slot5;
    QuiloxToken wrapper(&token);

    // Decrypt the 32 developer bytes under the seed key, then each half under slots 4 and 5.
    auto aes = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Ecb);
    aes->setPaddingState(false);
    aes->setKey(seedKey);
    Utilities::Binary expected(32, 0);
    aes->decrypt(token.developer.data() + 32, 32, expected.data(), Utilities::Binary(16, 0));
    aes->setKey(slot4);
    aes->encrypt(expected.data(), 16, expected.data(), Utilities::Binary(16, 0));
    aes->setKey(slot5);
    aes->encrypt(expected.data() + 16, 16, expected.data() + 16, Utilities::Binary(16, 0));
    EXPECT_EQ(wrapper.generateDatabaseKey(seedKey), expected);

    // A zone key of a Brix2 token lies in two slots of 16 bytes.
    const Utilities::Binary key(std::string("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"));
    wrapper.setAuthenticationKey(true, 1, key);
    EXPECT_EQ(token.slots.at(4), key.left(16));
    EXPECT_EQ(token.slots.at(5), key.right(16));
    unsigned char buffer[32] = {};
    EXPECT_THROW(wrapper.encryptByAuthenticationKey(true, 1, buffer, 48), Poco::InvalidArgumentException);
    wrapper.encryptByAuthenticationKey(true, 1, buffer, 32);
    unsigned char reference[16] = {};
    aes->setKey(key.right(16));
    aes->encrypt(reference, 16, reference, Utilities::Binary(16, 0));
    EXPECT_TRUE(std::equal(reference, reference + 16, buffer + 16));
}

} // namespace
