/*
 * Runs PKCS11Token against softhsm2, with two tokens made once for the suite. SetUp finds the one
 * labelled "first", opens it and hands it to the test without a login call, so a test that needs
 * the user logged in does that itself. Memory, records and PINs stay on the token from one test to
 * the next, so a test that changes a PIN has to put it back. One damaged record is written from
 * outside the class, through pkcs11-tool.
 */
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "Crypto/CipherEngine.h"
#include "PKCS11Token.h"
#include "Pkcs11Module.h"
#include "Pkcs11Wrapper.h"
#include "SoftHsmFixture.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"

using TokenLib::PKCS11Token;
using TokenLib::Token;

namespace {

const Utilities::Binary noKey;

void openToken(Token& token)
{
    token.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Zelk128Cbc);
}

std::vector<unsigned char> readFree(Token& token, Token::MemoryType memory, std::uint16_t offset, std::uint16_t length)
{
    // The buffer starts as 0xEE, so a byte that readMemory leaves untouched cannot pass for the
    // zero expected of unwritten memory.
    std::vector<unsigned char> bytes(length, 0xEE);
    token.readMemory(memory, offset, bytes.data(), length, noKey);
    return bytes;
}

} // namespace

class DataTokenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The constructor comes before the module is loaded: it sets SOFTHSM2_CONF, which softhsm2
        // reads when it initialises. The tokens are also made first, so that the module finds both
        // of them.
        hsm = new SoftHsm();
        hsm->initToken("first", "1111", "2222");
        hsm->initToken("second", "3333", "4444");
        TokenLib::Pkcs11Wrapper::instance().loadPkcs11Library(Utilities::from_utf8(SoftHsm::module()));
        PKCS11Token::loadLibrary(Utilities::from_utf8(SoftHsm::module()));
    }
    static void TearDownTestSuite()
    {
        // Undone in the reverse order of loading. The SoftHsm object goes last because the module
        // works on its token folder.
        PKCS11Token::freeLibrary();
        TokenLib::Pkcs11Wrapper::instance().unloadPkcs11Library();
        delete hsm;
        hsm = nullptr;
    }

    void SetUp() override
    {
        std::uint8_t count = 0;
        PKCS11Token::verify(PKCS11Token::getModuleCount(count));
        ASSERT_EQ(count, 2);
        // The token labelled "first", wherever softhsm2 put it.
        const auto& slots = TokenLib::Pkcs11Module::instance().slots();
        std::uint8_t first = 0;
        for (std::uint8_t i = 0; i < slots.size(); ++i) {
            CK_TOKEN_INFO info{};
            TokenLib::Pkcs11Module::instance().functions().C_GetTokenInfo(slots[i], &info);
            // The label is a fixed field of 32 characters, padded with blanks and not terminated,
            // so exactly five are taken. The other token gives "secon" and does not match. Without
            // a match, first stays 0.
            if (std::string(reinterpret_cast<const char*>(info.label), 5) == "first")
                first = i;
        }
        index = first;
        token = std::make_unique<PKCS11Token>(first);
        openToken(*token);
        token->init(PKCS11Token::serialNumber(first));
    }
    void TearDown() override
    {
        if (token)
            token->close();
    }

    // The raw data object, written by pkcs11-tool.
    void writeWithTool(const std::string& label, const std::vector<unsigned char>& bytes)
    {
        const std::string file = hsm->scratch().file(label + ".bin");
        // The temporary stream is destroyed at the end of this statement, which flushes the file
        // before pkcs11-tool reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::vector<std::string> login = {"pkcs11-tool", "--module", SoftHsm::module(), "--token-label",
                                                Utilities::to_utf8(tokenLabel()), "--login", "--pin",
                                                Utilities::to_utf8(pin)};
        std::vector<std::string> remove = login;
        remove.insert(remove.end(), {"--delete-object", "--type", "data", "--label", label});
        runTool(remove); // an object left by an earlier test, if any
        // Writing creates a new object and does not overwrite one with the same label, hence the
        // removal before it.
        std::vector<std::string> write = login;
        write.insert(write.end(), {"--write-object", file, "--type", "data", "--label", label});
        mustRun(write);
    }
    std::wstring tokenLabel() const { return L"first"; }

    static SoftHsm* hsm;
    std::unique_ptr<PKCS11Token> token;
    // Has to equal the user PIN given to "first" in SetUpTestSuite; the test that changes the PIN
    // sets it back to this.
    std::wstring pin = L"1111";
    std::uint8_t index = 0;
};

SoftHsm* DataTokenTest::hsm = nullptr;

TEST_F(DataTokenTest, NameAndIdentity)
{
    const Utilities::Binary serial = PKCS11Token::serialNumber(0);
    EXPECT_EQ(serial.length(), 16u);
    EXPECT_EQ(token->type(), Token::Pkcs11);
    EXPECT_EQ(token->path(), std::to_wstring(index));
    EXPECT_EQ(token->name(), L"");
    token->setName(L"N\u00e4me of 31 bytes.............");
    EXPECT_THROW(token->setName(std::wstring(32, L'x')), Poco::InvalidArgumentException);
    // A second object on the same token shows that the name was stored on the token and not just
    // kept in the first object.
    PKCS11Token again(index);
    openToken(again);
    again.initName();
    EXPECT_EQ(again.name(), L"N\u00e4me of 31 bytes.............");
    again.close();
}

TEST_F(DataTokenTest, MemoryInBlocks)
{
    // Poco's what() gives just the name of the exception, so the full text and code are put into
    // the failure here.
    try {
        token->login(Token::User, pin);
        token->writeMemory(Token::PrivateMemory, 0, reinterpret_cast<const unsigned char*>("x"), 1, noKey);
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.displayText() << " " << e.code();
    }
    EXPECT_EQ(readFree(*token, Token::FreeMemory, 125, 10), std::vector<unsigned char>(10, 0));
    std::vector<unsigned char> data(200);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i + 1);
    token->writeMemory(Token::PrivateMemory, 0, data.data(), 200, noKey);
    EXPECT_EQ(readFree(*token, Token::PrivateMemory, 0, 200), data);
    // Offsets 200 to 255 lie past the 200 bytes written. The other tests write private memory at
    // 0, 10 and 4000, so this stretch is still zero whichever of them ran before.
    std::vector<unsigned char> tail = readFree(*token, Token::PrivateMemory, 200, 56);
    EXPECT_EQ(tail, std::vector<unsigned char>(56, 0));
    // Unaligned rewrite inside one block keeps its neighbours.
    const unsigned char patch[3] = {0xA, 0xB, 0xC};
    // Bytes 127, 128 and 129 change. Comparing the full 200 afterwards shows that 0 to 126 and 130
    // to 199 came through the rewrite.
    token->writeMemory(Token::PrivateMemory, 127, patch, 3, noKey);
    data[127] = 0xA, data[128] = 0xB, data[129] = 0xC;
    EXPECT_EQ(readFree(*token, Token::PrivateMemory, 0, 200), data);

    // One access and whether it is accepted. The memory is a plain int so that the refused numbers
    // 9 and 10 can be listed beside 6 and 8.
    struct Range
    {
        int memory;
        std::uint16_t offset, length;
        bool accepted;
    };
    // The memory ends at 8192: 8100 + 92 = 8192 is accepted, 8100 + 93 = 8193 is refused, and so
    // is one byte at 8192. A length of zero is accepted even at offset 9000, past the end.
    const std::vector<Range> ranges = {{8, 8100, 92, true}, {8, 8100, 93, false}, {6, 8191, 1, true},
                                       {6, 8192, 1, false}, {8, 9000, 0, true},   {9, 0, 1, false},
                                       {10, 0, 1, false}};
    for (const Range& r : ranges) {
        std::vector<unsigned char> bytes(r.length, 7);
        const auto memory = static_cast<Token::MemoryType>(r.memory);
        if (r.accepted) {
            EXPECT_NO_THROW(token->writeMemory(memory, r.offset, bytes.data(), r.length, noKey)) << r.offset;
            EXPECT_EQ(readFree(*token, memory, r.offset, r.length), bytes);
        } else {
            EXPECT_THROW(token->writeMemory(memory, r.offset, bytes.data(), r.length, noKey),
                         Poco::InvalidArgumentException);
            EXPECT_THROW(token->readMemory(memory, r.offset, bytes.data(), r.length, noKey),
                         Poco::InvalidArgumentException);
        }
    }
}

TEST_F(DataTokenTest, PrivateMemoryNeedsTheLogin)
{
    const unsigned char byte = 0x42;
    token->login(Token::User, pin);
    token->writeMemory(Token::PrivateMemory, 4000, &byte, 1, noKey);
    token->writeMemory(Token::FreeMemory, 4000, &byte, 1, noKey);
    // The token stays open; just the login state differs between the writes above and the reads
    // below.
    token->logout();
    // Without the login the private block is not seen and reads as zero; the free one is.
    EXPECT_EQ(readFree(*token, Token::PrivateMemory, 4000, 1), std::vector<unsigned char>(1, 0));
    EXPECT_EQ(readFree(*token, Token::FreeMemory, 4000, 1), std::vector<unsigned char>(1, 0x42));
}

TEST_F(DataTokenTest, KeysEncryptAsTheEngineDoes)
{
    token->login(Token::User, pin);
    const Utilities::Binary key(32u);
    const Utilities::Binary iv(16u);
    token->setKey(static_cast<Token::Access>(0), 3, key, Crypto::CipherEngine::Aes256Cbc);
    // 64 bytes are four whole AES blocks, so the ciphertext can be as long as the input. i * 7
    // wraps at 256 (37 * 7 = 259 is stored as 3), yet the 64 values all differ.
    std::array<unsigned char, 64> plain{};
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<unsigned char>(i * 7);
    std::array<unsigned char, 64> cipher{};
    std::uint16_t length = cipher.size();
    token->encrypt(Crypto::CipherEngine::Aes256Cbc, static_cast<Token::KeyType>(0), 3, iv, plain.data(), 64,
                   cipher.data(), length);
    ASSERT_EQ(length, 64);
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes256Cbc);
    engine->setKey(key);
    engine->encryptInit(iv);
    std::array<unsigned char, 80> expected{};
    const int n = engine->encryptUpdate(plain.data(), 64, expected.data());
    ASSERT_EQ(n, 64);
    EXPECT_EQ(std::memcmp(cipher.data(), expected.data(), 64), 0);

    std::array<unsigned char, 64> back{};
    length = back.size();
    token->decrypt(Crypto::CipherEngine::Aes256Cbc, static_cast<Token::KeyType>(0), 3, iv, cipher.data(), 64,
                   back.data(), length);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(back, plain);

    // A new key replaces the old one; a wiped key is gone.
    token->setKey(static_cast<Token::Access>(0), 3, Utilities::Binary(32u), Crypto::CipherEngine::Aes256Cbc);
    length = back.size();
    // The ciphertext still belongs to the first key, so decrypting with the replacement runs
    // through but gives other bytes. This needs the two Binary(32u) keys to differ.
    token->decrypt(Crypto::CipherEngine::Aes256Cbc, static_cast<Token::KeyType>(0), 3, iv, cipher.data(), 64,
                   back.data(), length);
    EXPECT_NE(back, plain);
    token->wipeKey(static_cast<Token::Access>(0), 3);
    EXPECT_THROW(token->encrypt(Crypto::CipherEngine::Aes256Cbc, static_cast<Token::KeyType>(0), 3, iv, plain.data(),
                                64, cipher.data(), length),
                 Poco::NotFoundException);
    // The key is the one accepted above, so the cipher number is what gets refused.
    for (int bad : {3, 4, 9, 17, 99})
        EXPECT_THROW(token->setKey(static_cast<Token::Access>(0), 4, key, static_cast<Token::Cipher>(bad)),
                     Poco::InvalidArgumentException)
            << bad;
}

TEST_F(DataTokenTest, AutoLoginRecord)
{
    const Utilities::Binary key(16u);
    EXPECT_FALSE(token->isAutoLogin());
    EXPECT_THROW(token->setAutoLogin(std::wstring(33, L'1'), key), Poco::InvalidArgumentException);
    token->setAutoLogin(pin, key);
    EXPECT_TRUE(token->isAutoLogin());
    // The test has made no login call so far. autoLogin gets the PIN from the record, and the
    // private write below shows that the user is then logged in.
    token->autoLogin(key);
    const unsigned char byte = 1;
    EXPECT_NO_THROW(token->writeMemory(Token::PrivateMemory, 0, &byte, 1, noKey));
    token->logout();
    token->resetAutoLogin();
    EXPECT_FALSE(token->isAutoLogin());
}

TEST_F(DataTokenTest, DamagedAutoLoginLengthIsRefused)
{
    // A record with a length past its 50 bytes, as another program could leave it.
    std::vector<unsigned char> record(50, 0);
    record[0] = 1;
    // 49 bytes after the two leading ones would end at 51, one past the record's 50.
    record[1] = 49;
    writeWithTool("AUTO_LOGIN", record);
    // The record still counts as present; its length is judged when autoLogin uses it.
    EXPECT_TRUE(token->isAutoLogin());
    EXPECT_THROW(token->autoLogin(Utilities::Binary(16u)), TokenLib::TokenException);
    // An old object is replaced as a whole.
    token->resetAutoLogin();
    EXPECT_FALSE(token->isAutoLogin());
}

TEST_F(DataTokenTest, LoginErrorsCarryTheCryptokiTexts)
{
    struct Case
    {
        CK_RV code;
        std::string text;
    };
    const std::vector<Case> cases = {{0xA0, "The PIN is incorrect."},
                                     {0xA1, "The PIN doesn't meet complexity requirements."},
                                     {0xA2, "The PIN is too short."},
                                     {0xA4, "The token PIN is locked."},
                                     {0x101, "A token error occurred."},
                                     {0x6, "A token error occurred."}};
    for (const Case& c : cases) {
        try {
            PKCS11Token::verify(c.code);
            ADD_FAILURE() << c.code;
        } catch (const TokenLib::TokenException& error) {
            EXPECT_EQ(error.message(), c.text);
            EXPECT_EQ(error.code(), static_cast<int>(c.code));
        }
    }
    EXPECT_NO_THROW(PKCS11Token::verify(0));
    // Success is not just 0: this code has to pass as well.
    EXPECT_NO_THROW(PKCS11Token::verify(0x191));

    try {
        token->login(Token::User, L"0000");
        ADD_FAILURE() << "wrong PIN accepted";
    } catch (const TokenLib::TokenException& error) {
        EXPECT_EQ(error.code(), 0xA0);
    }
    EXPECT_THROW(token->login(Token::SecureChannelUser, pin), Poco::InvalidArgumentException);
    token->login(Token::User, pin);
    token->login(Token::User, pin); // already logged in counts as success
}

TEST_F(DataTokenTest, PinChangesKeepTheLoginInForce)
{
    // This is "11119". The order of the steps matters, as they have to leave "first" with the user
    // PIN "1111" and the officer PIN "2222" that the other tests start from.
    const std::wstring other = pin + L"9";
    token->login(Token::User, pin);
    token->changePIN(Token::User, pin, other);
    const unsigned char byte = 5;
    // No new login follows the change, so this write shows that the old one still holds.
    EXPECT_NO_THROW(token->writeMemory(Token::PrivateMemory, 10, &byte, 1, noKey));
    token->logout();
    EXPECT_THROW(token->login(Token::User, pin), TokenLib::TokenException);
    token->login(Token::User, other);
    token->logout();
    // The current PIN "1" is wrong too, but the exception is the one for a bad argument: the
    // 33-character new PIN is refused ahead of any answer from the token.
    EXPECT_THROW(token->changePIN(Token::User, std::wstring(L"1"), std::wstring(33, L'2')),
                 Poco::InvalidArgumentException);
    EXPECT_THROW(token->changePIN(Token::SecureChannelUser, pin, other), Poco::InvalidArgumentException);

    // The officer's PIN (PUK) changes, and the officer sets the user's PIN back.
    const std::wstring so = L"2222";
    // The user was logged out above; Cryptoki does not let user and officer be logged in at the
    // same time.
    token->changePUK(Token::User, so, L"55555");
    EXPECT_THROW(token->changePUK(Token::Administrator, L"55555", so), Poco::InvalidArgumentException);
    // The user's PIN is still "11119" here. The officer replaces it without giving the old one,
    // and the login below proves the result.
    token->setPIN(Token::User, L"55555", pin);
    token->changePUK(Token::User, L"55555", so);
    token->login(Token::User, pin);
    EXPECT_THROW(token->setPIN(Token::Administrator, so, pin), Poco::InvalidArgumentException);
}

TEST_F(DataTokenTest, ATokenIsFoundByItsSerialWhereverItIs)
{
    token->setName(L"where");
    // Known by its serial but last seen at the other index: it is found where it is.
    PKCS11Token moved(index == 0 ? 1 : 0, PKCS11Token::serialNumber(index));
    openToken(moved);
    moved.initName();
    EXPECT_EQ(moved.name(), L"where");
    moved.close();
    // There is a token at index 0, but with another serial: the index alone must not be enough
    // when a serial is given.
    PKCS11Token gone(0, Utilities::Binary(std::string("30303030303030303030303030303030")));
    EXPECT_THROW(openToken(gone), TokenLib::TokenNotFoundException);
    // There are two slots, so index 7 is past the end, and no serial is given to search by.
    PKCS11Token outside(7);
    EXPECT_THROW(openToken(outside), TokenLib::TokenNotFoundException);
}

TEST_F(DataTokenTest, CloseWithoutLogin)
{
    PKCS11Token other(1);
    openToken(other);
    EXPECT_NO_THROW(other.close());
}
