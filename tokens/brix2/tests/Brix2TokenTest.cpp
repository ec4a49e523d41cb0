// The Brix2 token kind against a simulated module.

#include <cstring>
#include <functional>

#include <Poco/Exception.h>

#include "Brix2Fixture.h"
#include "Brix2Token.h"
#include "QuiloxToken.h"
#include "TokenExceptions.h"

namespace {

using BrixSim::Bytes;
using BrixSim::Key;
using TokenLib::Brix2Token;
using TokenLib::Token;

const Utilities::Binary noKey;

Utilities::Binary binary(const std::string& text)
{
    return Utilities::Binary(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
}

Utilities::Binary binary(const Key& key) { return Utilities::Binary(key.data(), 16); }

Bytes pattern(std::size_t length, unsigned seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    return bytes;
}

class Brix2TokenTest : public Brix2Fixture
{
protected:
    void SetUp() override
    {
        Brix2Fixture::SetUp();
        // Room for the client's product data (up to 5404 in free memory).
        sys->remove(1);
        setup.freeSize = 8192;
        module = std::make_shared<BrixSim::Module>(setup);
        sys->addModule(1, module);
    }

    std::unique_ptr<Brix2Token> openToken()
    {
        auto token = std::make_unique<Brix2Token>(0, environment);
        token->open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Zelk128Cbc);
        return token;
    }

    // The status a call failed with, 0 when it passed.
    static int statusOf(const std::function<void()>& call, std::string* text = nullptr)
    {
        try {
            call();
        } catch (const TokenLib::TokenException& error) {
            if (text)
                *text = error.message();
            return error.code();
        }
        return 0;
    }
};

TEST_F(Brix2TokenTest, LoginsWithRightAndWrongPins)
{
    auto token = openToken();
    EXPECT_EQ(L"0", token->path());
    EXPECT_EQ(Token::Brix2, token->type());
    token->login(Token::User, L"1234");
    token->login(Token::Administrator, L"master-pin");
    for (Token::UserType user : {Token::User, Token::Administrator}) {
        std::string text;
        EXPECT_EQ(263, statusOf([&] { token->login(user, L"wrong"); }, &text));
        EXPECT_EQ("The PIN is incorrect.", text);
    }
    // Other statuses keep their code under the general text.
    std::string text;
    EXPECT_EQ(261, statusOf([] { Brix2Token::verify(261); }, &text));
    EXPECT_EQ("A token error occurred.", text);
    EXPECT_EQ("The PIN is incorrect.", Brix2Token::getErrorMessage(1326));
}

TEST_F(Brix2TokenTest, PinChangesWorkOpenOrClosed)
{
    Brix2Token closed(0, environment);
    closed.changePIN(Token::User, L"1234", L"new user pin 16b");
    auto token = openToken();
    EXPECT_EQ(263, statusOf([&] { token->login(Token::User, L"1234"); }));
    token->login(Token::User, L"new user pin 16b");

    token->changePIN(Token::Administrator, L"master-pin", L"master 2");
    EXPECT_EQ(263, statusOf([&] { token->login(Token::Administrator, L"master-pin"); }));
    token->login(Token::Administrator, L"master 2");

    // setPIN: the master PIN sets the user PIN; changePUK changes the master PIN.
    token->setPIN(Token::User, L"master 2", L"\u00e9t\u00e9");
    token->login(Token::User, L"\u00e9t\u00e9");
    EXPECT_EQ(263, statusOf([&] { token->setPIN(Token::User, L"wrong", L"x"); }));
    token->changePUK(Token::User, L"master 2", L"master 3");
    token->login(Token::Administrator, L"master 3");
    // The wrong old PIN leaves the PIN alone.
    EXPECT_EQ(263, statusOf([&] { token->changePIN(Token::User, L"wrong", L"other"); }));
    token->login(Token::User, L"\u00e9t\u00e9");
}

TEST_F(Brix2TokenTest, MemoriesOverBlockBoundaries)
{
    auto token = openToken();
    token->login(Token::Administrator, L"master-pin");
    const Key callers = BrixSim::keyFrom("caller's own key");
    // A longer key: its first 16 bytes are the keystream key.
    const Utilities::Binary callersKey = binary(callers) + binary(std::string("tail"));
    struct Range
    {
        std::uint16_t offset, length;
    };
    unsigned seed = 0;
    for (const Range r : {Range{0, 16}, Range{10, 20}, Range{60, 70}, Range{127, 130}, Range{500, 12}}) {
        for (Token::MemoryType memory : {Token::FreeMemory, Token::DeveloperMemory, Token::UserMemory}) {
            for (const Utilities::Binary* key : {&noKey, &callersKey}) {
                if (memory != Token::UserMemory && key != &noKey)
                    continue;
                const Bytes data = pattern(r.length, ++seed);
                token->writeMemory(memory, r.offset, data.data(), r.length, *key);
                Bytes stored;
                if (memory == Token::FreeMemory)
                    stored = module->freeMemory(r.offset, r.length);
                else if (memory == Token::DeveloperMemory)
                    stored = module->developerMemory(r.offset, r.length);
                else {
                    stored = module->userMemory(r.offset, r.length);
                    const Bytes stream = module->userKeystream(key == &noKey ? userKey : callers, r.offset, r.length);
                    for (std::size_t i = 0; i < stored.size(); ++i)
                        stored[i] ^= stream[i];
                }
                EXPECT_EQ(data, stored) << memory << " at " << r.offset << "+" << r.length;
                Bytes read(r.length);
                token->readMemory(memory, r.offset, read.data(), r.length, *key);
                EXPECT_EQ(data, read) << memory << " at " << r.offset << "+" << r.length;
            }
        }
    }
}

TEST_F(Brix2TokenTest, AutoLoginSetStatusLoginAndReset)
{
    const Utilities::Binary key = binary(BrixSim::keyFrom("auto-login key.."));
    auto token = openToken();
    EXPECT_FALSE(token->isAutoLogin());
    token->login(Token::Administrator, L"master-pin");
    token->setAutoLogin(L"1234", key);
    EXPECT_TRUE(token->isAutoLogin());
    token->close();

    auto fresh = openToken();
    EXPECT_EQ(261, statusOf([&] { fresh->autoLogin(binary(BrixSim::keyFrom("another key....."))); }));
    fresh->autoLogin(key);
    Bytes read(8);
    fresh->readMemory(Token::UserMemory, 0, read.data(), 8, noKey);
    fresh->login(Token::Administrator, L"master-pin");
    fresh->resetAutoLogin();
    EXPECT_FALSE(fresh->isAutoLogin());
    EXPECT_EQ(Bytes(16, 0), module->keyMemory(96, 16));
}

TEST_F(Brix2TokenTest, NamesOfAtMost31Bytes)
{
    auto token = openToken();
    token->login(Token::User, L"1234");
    // 15 two-byte characters and one more byte: 31 bytes.
    const std::wstring name31 = std::wstring(15, L'\u00e9') + L"x";
    token->setName(name31);
    EXPECT_EQ(name31, token->name());
    Brix2Token reader(0, environment);
    reader.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Zelk128Cbc);
    reader.init(Utilities::Binary());
    EXPECT_EQ(name31, reader.name());
    EXPECT_THROW(token->setName(name31 + L"y"), Poco::InvalidArgumentException);
    EXPECT_EQ(name31, token->name());
    token->setName(L"");
    reader.initName();
    EXPECT_EQ(L"", reader.name());
}

TEST_F(Brix2TokenTest, KeysThroughTheClientWrapper)
{
    auto token = openToken();
    token->login(Token::Administrator, L"master-pin");
    quilox::QuiloxToken wrapper(token.get());
    const Key first = BrixSim::keyFrom("first key half.."), second = BrixSim::keyFrom("second key half.");
    const Utilities::Binary key = binary(first) + binary(second);
    struct Case
    {
        bool forZone;
        std::uint8_t n;
        int slot;
    };
    const Case cases[] = {{true, 0, 2}, {true, 1, 4}, {false, 1, 2}, {false, 10, 10}, {false, 12, 14}};
    for (const Case c : cases) {
        wrapper.setAuthenticationKey(c.forZone, c.n, key);
        EXPECT_EQ(first, module->kvKey(c.slot));
        EXPECT_EQ(second, module->kvKey(c.slot + 1));
        const Bytes plain = pattern(32, static_cast<unsigned>(c.slot));
        Bytes buffer = plain;
        wrapper.encryptByAuthenticationKey(c.forZone, c.n, buffer.data(), buffer.size());
        Key block1, block2;
        std::memcpy(block1.data(), plain.data(), 16);
        std::memcpy(block2.data(), plain.data() + 16, 16);
        const Key out1 = BrixSim::aes(first, block1), out2 = BrixSim::aes(second, block2);
        EXPECT_EQ(0, std::memcmp(buffer.data(), out1.data(), 16)) << c.slot;
        EXPECT_EQ(0, std::memcmp(buffer.data() + 16, out2.data(), 16)) << c.slot;
        // And back through the token.
        Bytes back(16);
        std::uint16_t outLength = 0;
        token->decrypt(Crypto::CipherEngine::Aes128Ecb, Token::KeyType{6}, static_cast<std::uint8_t>(c.slot),
                       noKey, buffer.data(), 16, back.data(), outLength);
        EXPECT_EQ(16, outLength);
        EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 16), back);
    }

    // The database key: developer memory at 32 under the seed key, then slots 4 and 5.
    const Key seed = BrixSim::keyFrom("database seed k.");
    const Bytes stored = pattern(32, 99);
    token->writeMemory(Token::DeveloperMemory, 32, stored.data(), 32, noKey);
    wrapper.setAuthenticationKey(true, 1, key);
    const Utilities::Binary databaseKey = wrapper.generateDatabaseKey(binary(seed));
    ASSERT_EQ(32u, databaseKey.length());
    Key half1, half2;
    std::memcpy(half1.data(), stored.data(), 16);
    std::memcpy(half2.data(), stored.data() + 16, 16);
    const Key expected1 = BrixSim::aes(first, BrixSim::aesInverse(seed, half1));
    const Key expected2 = BrixSim::aes(second, BrixSim::aesInverse(seed, half2));
    EXPECT_EQ(0, std::memcmp(databaseKey.data(), expected1.data(), 16));
    EXPECT_EQ(0, std::memcmp(databaseKey.data() + 16, expected2.data(), 16));

    token->wipeKey(Token::Access{1}, 4);
    EXPECT_EQ(Key{}, module->kvKey(4));
    // A slot the module lacks is refused by the module.
    EXPECT_EQ(261, statusOf([&] { token->setKey(Token::Access{1}, 16, key, Crypto::CipherEngine::Null); }));
}

TEST_F(Brix2TokenTest, ProductDataStandsInFreeMemoryAt4096)
{
    Brix2Token token(0, environment);
    quilox::QuiloxToken wrapper(&token);
    wrapper.open();
    wrapper.setVersion(5);
    wrapper.setMinPinLength(8);
    wrapper.writeBitwiseFields();
    const Bytes stored = module->freeMemory(4096, 8);
    EXPECT_EQ(5, stored[0] & 0x0F);
    EXPECT_EQ(8, stored[2] & 0x1F);
    wrapper.close();
}

TEST_F(Brix2TokenTest, BadArgumentsAreRefusedBeforeAnyDeviceCall)
{
    auto token = openToken();
    token->login(Token::Administrator, L"master-pin");
    const std::wstring pin17(17, L'7');
    const Utilities::Binary key15(15, 1), key16(16, 1);
    Bytes buffer(64);
    auto crypt = [&](bool encrypting, Crypto::CipherEngine::Cipher cipher, std::uint16_t length, unsigned char* out) {
        std::uint16_t outLength = 0;
        if (encrypting)
            token->encrypt(cipher, Token::KeyType{6}, 3, noKey, buffer.data(), length, out, outLength);
        else
            token->decrypt(cipher, Token::KeyType{6}, 3, noKey, buffer.data(), length, out, outLength);
    };
    const auto ecb = Crypto::CipherEngine::Aes128Ecb, cbc = Crypto::CipherEngine::Aes128Cbc;
    using Invalid = Poco::InvalidArgumentException;
    struct Case
    {
        const char* name;
        std::function<void()> call;
        bool notImplemented;
    };
    const std::vector<Case> cases = {
        {"new user PIN of 17 bytes", [&] { token->changePIN(Token::User, L"1234", pin17); }, false},
        {"new master PIN of 17 bytes", [&] { token->changePIN(Token::Administrator, L"master-pin", pin17); }, false},
        {"new PIN of 9 two-byte characters",
         [&] { token->changePIN(Token::User, L"1234", std::wstring(9, L'\u00e9')); }, false},
        {"setPIN of 17 bytes", [&] { token->setPIN(Token::User, L"master-pin", pin17); }, false},
        {"changePUK of 17 bytes", [&] { token->changePUK(Token::User, L"master-pin", pin17); }, false},
        {"changePIN of user 0", [&] { token->changePIN(Token::SecureChannelUser, L"1234", L"5678"); }, false},
        {"changePUK of the administrator", [&] { token->changePUK(Token::Administrator, L"a", L"b"); }, false},
        {"setPIN of the administrator", [&] { token->setPIN(Token::Administrator, L"a", L"b"); }, false},
        {"login of user 0", [&] { token->login(Token::SecureChannelUser, L"1234"); }, false},
        {"PIN that is no text", [&] { token->login(Token::User, std::wstring(1, wchar_t(0xD800))); }, false},
        {"name of 32 bytes", [&] { token->setName(std::wstring(32, L'n')); }, false},
        {"name of 16 two-byte characters", [&] { token->setName(std::wstring(16, L'\u00e9')); }, false},
        {"user memory with a 15-byte key",
         [&] { token->readMemory(Token::UserMemory, 0, buffer.data(), 16, key15); }, false},
        {"user memory write with a 15-byte key",
         [&] { token->writeMemory(Token::UserMemory, 0, buffer.data(), 16, key15); }, false},
        {"memory 6", [&] { token->readMemory(Token::PrivateMemory, 0, buffer.data(), 16, noKey); }, true},
        {"memory 7 write", [&] { token->writeMemory(Token::MemoryType{7}, 0, buffer.data(), 16, noKey); }, true},
        {"no read buffer", [&] { token->readMemory(Token::FreeMemory, 0, nullptr, 16, noKey); }, false},
        {"no write data", [&] { token->writeMemory(Token::FreeMemory, 0, nullptr, 16, noKey); }, false},
        {"key of 15 bytes", [&] { token->setKey(Token::Access{1}, 3, key15, Crypto::CipherEngine::Null); }, false},
        {"32-byte encryption", [&] { crypt(true, ecb, 32, buffer.data()); }, false},
        {"cipher 8", [&] { crypt(true, cbc, 16, buffer.data()); }, false},
        {"cipher 8 decryption", [&] { crypt(false, cbc, 16, buffer.data()); }, false},
        {"15-byte decryption", [&] { crypt(false, ecb, 15, buffer.data()); }, false},
        {"no output", [&] { crypt(true, ecb, 16, nullptr); }, false},
        {"auto-login key of 15 bytes", [&] { token->setAutoLogin(L"1234", key15); }, false},
        {"auto-login PIN of 17 bytes", [&] { token->setAutoLogin(pin17, key16); }, false},
        {"auto-login with a 15-byte key", [&] { token->autoLogin(key15); }, false},
    };
    for (const Case& c : cases) {
        const int reports = module->reportsReceived();
        const int opens = sys->opens();
        if (c.notImplemented)
            EXPECT_THROW(c.call(), Poco::NotImplementedException) << c.name;
        else
            EXPECT_THROW(c.call(), Invalid) << c.name;
        EXPECT_EQ(reports, module->reportsReceived()) << c.name;
        EXPECT_EQ(opens, sys->opens()) << c.name;
    }
    // What the device refuses itself still sends nothing: a 129-byte PIN, a range past 0xFFFF.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { token->login(Token::User, std::wstring(129, L'p')); },
             [&] { token->readMemory(Token::FreeMemory, 0xFFF0, buffer.data(), 17, noKey); }}) {
        const int reports = module->reportsReceived();
        EXPECT_EQ(22, statusOf(call));
        EXPECT_EQ(reports, module->reportsReceived());
    }
    // The limits themselves pass: a new PIN of 16 bytes, a name of 31.
    token->changePIN(Token::User, L"1234", std::wstring(16, L'6'));
    token->login(Token::User, std::wstring(16, L'6'));
    token->setName(std::wstring(31, L'n'));
}

TEST_F(Brix2TokenTest, OpenByPositionAndClose)
{
    Brix2Token beyond(1, environment);
    EXPECT_EQ(258, statusOf([&] { beyond.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Zelk128Cbc); }));
    auto token = openToken();
    Brix device(1, environment);
    Brix2Token::openAt(device, 0);
    const Utilities::Binary serial = Brix2Token::serialNumber(device);
    EXPECT_EQ(binary(std::string(setup.serial.begin(), setup.serial.end())).toHexString(), serial.toHexString());
    token->close();
    EXPECT_NE(0, statusOf([&] { token->login(Token::User, L"1234"); }));
}

} // namespace
