#include "Brix3Token.h"

#include "LibraryFixture.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"

#include <openssl/evp.h>

#include <Poco/Exception.h>

#include <cstring>
#include <functional>

namespace {

using TokenLib::Brix3Token;
using TokenLib::Token;
using TokenLib::TokenException;
using Cipher = Crypto::CipherEngine::Cipher;

// The device status a call fails with, 0 when it passes.
int statusOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TokenException& error) {
        return error.code();
    }
    return 0;
}

bool refused(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Poco::InvalidArgumentException&) {
        return true;
    }
    return false;
}

// AES-128-CBC with PKCS#7 padding and a zero IV, straight from OpenSSL.
std::vector<unsigned char> aes128Cbc(const unsigned char* key, const std::string& plain)
{
    std::vector<unsigned char> out(plain.size() + 16);
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    int last = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, out.data(), &length, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + length, &last);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(length + last));
    return out;
}

TEST(Brix3TokenTables, StatusTexts)
{
    const struct
    {
        Brix3::Status status;
        const char* text;
    } cases[] = {
        {0x63C1, "The PIN is incorrect (Remaining tries = 1)."},
        {0x63C3, "The PIN is incorrect (Remaining tries = 3)."},
        {0x63C9, "The PIN is incorrect (Remaining tries = 9)."},
        {0x63C0, "A token error occurred."},
        {0x63CA, "A token error occurred."},
        {0x6983, "The token PIN is locked."},
        {Brix3::kModuleMissing, "A token error occurred."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Brix3Token::getErrorMessage(c.status), c.text) << c.status;
        try {
            Brix3Token::verify(c.status);
            ADD_FAILURE() << "status " << c.status << " passed";
        } catch (const TokenException& error) {
            EXPECT_EQ(error.message(), c.text);
            EXPECT_EQ(error.code(), c.status);
        }
    }
    EXPECT_NO_THROW(Brix3Token::verify(0));
}

TEST(Brix3TokenTables, AlgorithmCodes)
{
    const std::pair<Cipher, int> codes[] = {
        {Crypto::CipherEngine::DesEcb, 0x10},       {Crypto::CipherEngine::DesCbc, 0x14},
        {Crypto::CipherEngine::DesEde3Ecb, 0x20},   {Crypto::CipherEngine::DesEde3Cbc, 0x24},
        {Crypto::CipherEngine::Aes128Ecb, 0x30},    {Crypto::CipherEngine::Aes128Cbc, 0x34},
        {Crypto::CipherEngine::Aes192Ecb, 0x31},    {Crypto::CipherEngine::Aes192Cbc, 0x35},
        {Crypto::CipherEngine::Aes256Ecb, 0x32},    {Crypto::CipherEngine::Aes256Cbc, 0x36},
        {Crypto::CipherEngine::Zelk2FastEcb, 0x40}, {Crypto::CipherEngine::Zelk2FastCbc, 0x44},
    };
    for (const auto& [cipher, code] : codes) {
        EXPECT_EQ(Brix3Token::algorithm(cipher), code) << cipher;
        EXPECT_EQ(Brix3Token::algorithm(cipher, true), code) << cipher;
    }
    // Zelk128 is no device algorithm: only an open without a key takes it.
    for (Cipher cipher : {Crypto::CipherEngine::Zelk128Ecb, Crypto::CipherEngine::Zelk128Cbc}) {
        EXPECT_EQ(Brix3Token::algorithm(cipher, true), 0) << cipher;
        EXPECT_TRUE(refused([&] { Brix3Token::algorithm(cipher); })) << cipher;
    }
    for (int cipher : {0, 3, 4, 9, 12, 15, 20, -1}) {
        EXPECT_TRUE(refused([&] { Brix3Token::algorithm(static_cast<Cipher>(cipher), true); })) << cipher;
    }
}

class Brix3TokenTest : public Brix3Test::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        token = std::make_unique<Brix3Token>(0);
    }

    void TearDown() override
    {
        token.reset();
        LibraryFixture::TearDown();
    }

    void openPlain() { token->open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc); }

    std::unique_ptr<Brix3Token> token;
    // The simulated token's level-0 channel key.
    const Utilities::Binary channelKey{32, 0x40};
};

TEST_F(Brix3TokenTest, ClientChannelAndZoneKeyEncryptionUseZelk2)
{
    EXPECT_EQ(token->type(), Token::Brix3);
    EXPECT_EQ(token->path(), L"0");
    token->open(Token::Secure, Token::SecureChannelUser, channelKey, Crypto::CipherEngine::Zelk2FastCbc);
    EXPECT_GT(sim.control({{"op", "state"}})["channels"].size(), 1u) << "a logical channel";
    token->login(Token::User, L"1234");
    apdus();
    Utilities::Binary key(32, 0);
    for (unsigned i = 0; i < 32; ++i)
        key.data()[i] = static_cast<unsigned char>(0x31 * i + 7);
    token->setKey(Token::Access{1}, 1, key, Crypto::CipherEngine::Null);

    std::vector<unsigned char> plain(48);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<unsigned char>(i * 5);
    std::vector<unsigned char> onToken(plain.size());
    std::uint16_t outLength = 0;
    const Utilities::Binary zeroIv(16, 0);
    token->encrypt(Crypto::CipherEngine::Zelk2FastCbc, Token::KeyType{6}, 1, zeroIv, plain.data(), 48,
                   onToken.data(), outLength);
    EXPECT_EQ(outLength, 48u);
    auto zelk = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    zelk->setPaddingState(false);
    zelk->setKey(key);
    std::vector<unsigned char> expected(plain.size());
    zelk->encrypt(plain.data(), static_cast<int>(plain.size()), expected.data(), zeroIv);
    EXPECT_EQ(onToken, expected);
    for (const auto& apdu : apdus())
        EXPECT_EQ(apdu.substr(2, 6), "000000") << "commands go under secure messaging";

    std::vector<unsigned char> back(plain.size());
    token->decrypt(Crypto::CipherEngine::Zelk2FastCbc, Token::KeyType{6}, 1, zeroIv, onToken.data(), 48, back.data(),
                   outLength);
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(refused([&] {
        token->encrypt(Crypto::CipherEngine::Zelk128Cbc, Token::KeyType{6}, 1, zeroIv, plain.data(), 48, back.data(),
                       outLength);
    }));
    token->wipeKey(Token::Access{1}, 1);
    EXPECT_EQ(statusOf([&] {
                  token->encrypt(Crypto::CipherEngine::Zelk2FastCbc, Token::KeyType{6}, 1, zeroIv, plain.data(), 48,
                                 back.data(), outLength);
              }),
              0) << "a wiped key is all zeros, still a key";
    zelk->setKey(Utilities::Binary(32, 0));
    zelk->encrypt(plain.data(), static_cast<int>(plain.size()), expected.data(), zeroIv);
    EXPECT_EQ(back, expected);
    token->close();
}

TEST_F(Brix3TokenTest, OpenArguments)
{
    // Cipher 15 has no code, not even on the plain channel; zelk128 only without a key.
    EXPECT_TRUE(refused([&] {
        token->open(Token::Plain, Token::User, Utilities::Binary(), static_cast<Cipher>(15));
    }));
    EXPECT_TRUE(refused([&] {
        token->open(Token::Secure, Token::SecureChannelUser, channelKey, Crypto::CipherEngine::Zelk128Cbc);
    }));
    EXPECT_EQ(statusOf([&] {
                  token->open(Token::Secure, Token::SecureChannelUser, Utilities::Binary(16, 0x40),
                              Crypto::CipherEngine::Zelk2FastCbc);
              }),
              Brix3::kWrongKeyLength);
    EXPECT_EQ(statusOf([&] { token->readMemory(Token::MemoryType{7}, 0, nullptr, 0, Utilities::Binary()); }),
              Brix3::kNotOpen);
    Brix3Token missing(9);
    EXPECT_EQ(statusOf([&] {
                  missing.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
              }),
              Brix3::kModuleMissing);
}

TEST_F(Brix3TokenTest, PinsRetriesAndUnblock)
{
    openPlain();
    std::uint8_t retries = 0xFF;
    try {
        token->login(Token::User, L"9999");
        ADD_FAILURE() << "a wrong PIN passed";
    } catch (const TokenException& error) {
        EXPECT_EQ(error.code(), 0x63C2);
        EXPECT_EQ(error.message(), "The PIN is incorrect (Remaining tries = 2).");
    }
    token->getPinRetryLeft(Token::User, retries);
    EXPECT_EQ(retries, 2u);
    token->login(Token::User, L"1234");
    token->logout();
    EXPECT_TRUE(refused([&] { token->login(Token::User, L""); }));

    // PIN changes run on a device object of their own, with the token open or closed.
    token->changePIN(Token::User, L"1234", L"5678");
    EXPECT_EQ(sim.control({{"op", "state"}, {"user", true}})["pin"], "35363738");
    token->close();
    EXPECT_EQ(statusOf([&] { token->changePIN(Token::User, L"1234", L"0000"); }), 0x6982);
    const std::wstring pin32(32, L'7');
    const std::wstring pin33(33, L'7');
    const std::wstring umlauts(16, L'\u00e4');  // 32 UTF-8 bytes
    EXPECT_TRUE(refused([&] { token->changePIN(Token::User, L"5678", pin33); }));
    EXPECT_TRUE(refused([&] { token->changePIN(Token::User, L"5678", umlauts + L"x"); }));
    EXPECT_TRUE(refused([&] { token->changePIN(Token::User, L"", L"1111"); }));
    EXPECT_TRUE(refused([&] { token->changePIN(Token::User, L"5678", L""); }));
    EXPECT_TRUE(refused([&] { token->changePIN(Token::User, L"5678", std::wstring(L"12\0" L"34", 5)); }));
    token->changePIN(Token::User, L"5678", umlauts);
    std::string umlautsHex;
    for (int i = 0; i < 16; ++i)
        umlautsHex += "c3a4";
    EXPECT_EQ(sim.control({{"op", "state"}, {"user", true}})["pin"], umlautsHex);
    token->changePIN(Token::User, umlauts, pin32);

    // Three wrong PINs lock it; the unblock PIN sets a new one.
    openPlain();
    EXPECT_EQ(statusOf([&] { token->login(Token::User, L"0"); }), 0x63C2);
    EXPECT_EQ(statusOf([&] { token->login(Token::User, L"0"); }), 0x63C1);
    EXPECT_EQ(statusOf([&] { token->login(Token::User, L"0"); }), 0x63C0);
    try {
        token->login(Token::User, pin32);
        ADD_FAILURE() << "a locked PIN passed";
    } catch (const TokenException& error) {
        EXPECT_EQ(error.code(), 0x6983);
        EXPECT_EQ(error.message(), "The token PIN is locked.");
    }
    EXPECT_EQ(statusOf([&] { token->setPIN(Token::User, L"00000000", L"4321"); }), 0x6982);
    token->setPIN(Token::User, L"12345678", L"4321");
    token->login(Token::User, L"4321");
    token->changePUK(Token::User, L"12345678", L"87654321");
    EXPECT_EQ(sim.control({{"op", "state"}, {"user", true}})["puk"], "3837363534333231");
    EXPECT_TRUE(refused([&] { token->changePUK(Token::User, L"87654321", pin33); }));
}

TEST_F(Brix3TokenTest, MemoriesFourAndSeven)
{
    openPlain();
    std::vector<unsigned char> four(300, 0x44), seven(1464, 0x77);
    token->writeMemory(Token::MemoryType{4}, 10, four.data(), static_cast<std::uint16_t>(four.size()),
                       Utilities::Binary());
    token->writeMemory(Token::MemoryType{7}, 256, seven.data(), static_cast<std::uint16_t>(seven.size()),
                       Utilities::Binary(16, 1));
    std::vector<unsigned char> back(seven.size());
    token->readMemory(Token::MemoryType{7}, 256, back.data(), static_cast<std::uint16_t>(back.size()),
                      Utilities::Binary());
    EXPECT_EQ(back, seven);
    back.assign(four.size(), 0);
    token->readMemory(Token::MemoryType{4}, 10, back.data(), static_cast<std::uint16_t>(back.size()),
                      Utilities::Binary());
    EXPECT_EQ(back, four) << "memories 4 and 7 are separate areas";

    unsigned char byte = 0;
    EXPECT_EQ(statusOf([&] { token->readMemory(Token::MemoryType{9}, 0, &byte, 1, Utilities::Binary()); }),
              Brix3::kInvalidCase);
    // 260 would wrap to memory 4 as a byte: refused.
    EXPECT_TRUE(refused([&] { token->readMemory(Token::MemoryType{260}, 0, &byte, 1, Utilities::Binary()); }));
    EXPECT_TRUE(refused([&] { token->readMemory(Token::MemoryType{-1}, 0, &byte, 1, Utilities::Binary()); }));
    EXPECT_TRUE(refused([&] { token->wipeKey(Token::Access{257}, 1); }));
}

TEST_F(Brix3TokenTest, NamesAndSerial)
{
    openPlain();
    EXPECT_TRUE(refused([&] { token->setName(std::wstring(17, L'n')); }));
    EXPECT_TRUE(refused([&] { token->setName(std::wstring(8, L'\u00e4') + L"n"); }));
    token->setName(L"Gr\u00fc\u00dfe-Token-0");
    EXPECT_EQ(token->name(), L"Gr\u00fc\u00dfe-Token-0");
    const std::wstring sixteen(16, L'n');
    token->setName(sixteen);
    token->init(Utilities::Binary());
    EXPECT_EQ(token->name(), sixteen);
    token->setName(L"short");
    token->initName();
    EXPECT_EQ(token->name(), L"short");
    Brix3::CBrix device;
    ASSERT_EQ(device.OpenDevice(1, 0, 3, nullptr, 0, 0), 0);
    EXPECT_EQ(Brix3Token::serialNumber(device).toHexString(), "0102000000000001");
}

TEST_F(Brix3TokenTest, AutoLoginRecord)
{
    openPlain();
    const Utilities::Binary key(16, 0x5A);
    EXPECT_FALSE(token->isAutoLogin());
    EXPECT_TRUE(refused([&] { token->setAutoLogin(L"", key); }));
    EXPECT_TRUE(refused([&] { token->setAutoLogin(std::wstring(33, L'1'), key); }));
    EXPECT_TRUE(refused([&] { token->setAutoLogin(L"1234", Utilities::Binary(15, 1)); }));

    const auto readRecord = [&] {
        std::vector<unsigned char> record(50);
        token->readMemory(Token::MemoryType{4}, 204, record.data(), 50, Utilities::Binary());
        return record;
    };
    // The record as laid out: flag, length, AES-128-CBC of the UTF-8 PIN; 32 bytes fill 48.
    for (const std::wstring& pin : {std::wstring(L"1234"), std::wstring(32, L'9')}) {
        token->setAutoLogin(pin, key);
        const auto record = readRecord();
        const auto expected = aes128Cbc(key.data(), Utilities::to_utf8(pin));
        EXPECT_EQ(record[0], 1u);
        EXPECT_EQ(record[1], expected.size());
        EXPECT_EQ(std::vector<unsigned char>(record.begin() + 2, record.begin() + 2 + record[1]), expected);
        EXPECT_TRUE(token->isAutoLogin());
    }
    token->setAutoLogin(L"1234", key);
    apdus();
    token->autoLogin(key);
    bool verified = false;
    for (const auto& apdu : apdus())
        verified = verified || (apdu.substr(2, 2) == "20" && apdu.find("31323334") != std::string::npos);
    EXPECT_TRUE(verified) << "the stored PIN was presented";


    // The stored PIN is wrong: the device's answer comes through.
    token->setAutoLogin(L"9999", key);
    EXPECT_EQ(statusOf([&] { token->autoLogin(key); }), 0x63C2);
    token->setAutoLogin(L"1234", key);
    token->autoLogin(key);
    EXPECT_THROW(token->autoLogin(Utilities::Binary(16, 0x11)), TokenException) << "another key";

    // Reset clears the whole record; a record with a bad length is refused before decrypting.
    token->resetAutoLogin();
    EXPECT_EQ(readRecord(), std::vector<unsigned char>(50, 0));
    EXPECT_FALSE(token->isAutoLogin());
    for (unsigned char length : {0, 17, 49, 64, 255}) {
        std::vector<unsigned char> record(50, 0xEE);
        record[0] = 1;
        record[1] = length;
        token->writeMemory(Token::MemoryType{4}, 204, record.data(), 50, Utilities::Binary());
        EXPECT_THROW(token->autoLogin(key), TokenException) << int(length);
    }
}

TEST_F(Brix3TokenTest, UnpluggedTokenAnswersNotOpen)
{
    openPlain();
    sim.control({{"op", "unplug"}, {"node", 0}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::uint32_t count = 2;
    while (Brix3::GetModuleCount(&count) == 0 && count != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(count, 1u);
    unsigned char byte = 0;
    EXPECT_EQ(statusOf([&] { token->readMemory(Token::MemoryType{7}, 0, &byte, 1, Utilities::Binary()); }),
              Brix3::kNotOpen);
}

} // namespace
