#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "Crypto/CryptoException.h"
#include "TokenExceptions.h"
#include "VirtualTokenCipher.h"
#include "VirtualTokenFiles.h"

using TokenLib::Token;
using TokenLib::VirtualToken;
namespace Layout = TokenLib::VirtualTokenLayout;
namespace Format = TokenLib::VirtualTokenCipher;

namespace {

const Utilities::Binary noKey;

class VirtualTokenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.file("token.usf");
        VirtualToken::create(TestFiles::wide(path), TestFiles::serial(), L"1234");
    }

    std::unique_ptr<VirtualToken> opened(bool login = false)
    {
        auto token = std::make_unique<VirtualToken>(TestFiles::wide(path));
        token->open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null);
        if (login)
            token->login(Token::User, L"1234");
        return token;
    }

    std::vector<unsigned char> readArea(VirtualToken& token, Token::MemoryType type, std::uint16_t offset,
                                        std::uint16_t length)
    {
        std::vector<unsigned char> bytes(length);
        token.readMemory(type, offset, bytes.data(), length, noKey);
        return bytes;
    }

    ScratchDirectory dir;
    std::string path;
};

TEST(VirtualTokenFormat, KeyDerivationKnownAnswerAndCounterBlocks)
{
    unsigned char salt[64];
    for (int i = 0; i < 64; ++i)
        salt[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(Format::sessionKey("1234", salt).toHexString(),
              "4062306DF853015D049C4A07A4F7B7343D8A95B6C26543C2AF7A8D85A4347431");
    EXPECT_EQ(Format::offset2IV(11008).toHexString(), "000000000000000000000000000002B0");
    // A run off a block boundary gets the same key stream bytes as the aligned whole.
    const Utilities::Binary key(32, 7);
    std::vector<unsigned char> whole(48, 0), part(20, 0);
    Format::ctr(key, 11008, whole.data(), whole.size());
    Format::ctr(key, 11008 + 13, part.data(), part.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 13));
}

TEST(VirtualTokenCreate, RefusesBadInputBeforeTouchingAnything)
{
    ScratchDirectory dir;
    const std::string path = dir.file("t.usf");
    EXPECT_THROW(VirtualToken::create(TestFiles::wide(path), Utilities::Binary(15, 0), L"1"),
                 Poco::InvalidArgumentException);
    EXPECT_THROW(VirtualToken::create(TestFiles::wide(path), TestFiles::serial(), std::wstring(33, L'x')),
                 Poco::InvalidArgumentException);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);

    // An existing file (say, a user's token) is never overwritten, nor the file a link names.
    TestFiles::write(path, {1, 2, 3});
    EXPECT_THROW(VirtualToken::create(TestFiles::wide(path), TestFiles::serial(), L"1"), Poco::FileExistsException);
    EXPECT_EQ(TestFiles::read(path), (std::vector<unsigned char>{1, 2, 3}));
    const std::string link = dir.file("link.usf");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_THROW(VirtualToken::create(TestFiles::wide(link), TestFiles::serial(), L"1"), Poco::Exception);
    EXPECT_EQ(TestFiles::read(path), (std::vector<unsigned char>{1, 2, 3}));

    const std::string fresh = dir.file("fresh.usf");
    ::umask(0);
    VirtualToken::create(TestFiles::wide(fresh), TestFiles::serial(), L"1");
    ::umask(022);
    struct stat info;
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 65536);
}

TEST(VirtualTokenCreate, TwoFilesOfOneSerialAndPinDiffer)
{
    ScratchDirectory dir;
    VirtualToken::create(TestFiles::wide(dir.file("a")), TestFiles::serial(), L"1234");
    VirtualToken::create(TestFiles::wide(dir.file("b")), TestFiles::serial(), L"1234");
    const auto a = TestFiles::read(dir.file("a"));
    const auto b = TestFiles::read(dir.file("b"));
    EXPECT_FALSE(std::equal(a.begin() + Layout::saltOffset, a.begin() + Layout::saltOffset + 64,
                            b.begin() + Layout::saltOffset));
    EXPECT_FALSE(std::equal(a.begin() + 512, a.begin() + 2816, b.begin() + 512));
}

TEST_F(VirtualTokenTest, DamagedFilesAreRefusedAndLeftAsTheyAre)
{
    const auto good = TestFiles::read(path);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        bool versionError;
    };
    auto resum = [](std::vector<unsigned char>& f) {
        const auto sum = Format::headerChecksum(f.data());
        std::copy(sum.data(), sum.data() + sum.length(), f.begin() + Layout::checksumOffset);
    };
    const std::vector<Case> cases = {
        {"65,535 bytes", [](auto& f) { f.pop_back(); }, false},
        {"65,537 bytes", [](auto& f) { f.push_back(0); }, false},
        {"empty", [](auto& f) { f.clear(); }, false},
        {"scrambled header byte", [](auto& f) { f[100] ^= 1; }, false},
        {"seed byte", [](auto& f) { f[0] ^= 1; }, false},
        {"checksum byte", [](auto& f) { f[Layout::checksumOffset + 19] ^= 0x80; }, false},
        {"magic with its checksum", [&](auto& f) { f[1] ^= 1; resum(f); }, false},
        {"version 2 with its checksum",
         [&](auto& f) {
             f[3] = static_cast<unsigned char>(f[3] ^ 1 ^ 2);
             resum(f);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged = good;
        c.damage(damaged);
        TestFiles::write(path, damaged);
        VirtualToken token(TestFiles::wide(path));
        if (c.versionError)
            EXPECT_THROW(token.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null),
                         TokenLib::UnsupportedFileVersionException);
        else
            EXPECT_THROW(token.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null),
                         TokenLib::FileCorruptedException);
        EXPECT_FALSE(token.isOpen());
        EXPECT_EQ(TestFiles::read(path), damaged);
    }
}

TEST_F(VirtualTokenTest, OpenReportsMissingAndInvalidPaths)
{
    VirtualToken missing(TestFiles::wide(dir.file("none.usf")));
    EXPECT_THROW(missing.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null),
                 Poco::FileNotFoundException);
    VirtualToken empty(L"");
    EXPECT_THROW(empty.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null),
                 Poco::InvalidArgumentException);
    VirtualToken folder(TestFiles::wide(dir.path()));
    EXPECT_THROW(folder.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null),
                 Poco::OpenFileException);
}

TEST_F(VirtualTokenTest, LoginChecksThePin)
{
    auto token = opened();
    try {
        token->login(Token::User, L"4321");
        FAIL() << "wrong PIN accepted";
    } catch (const TokenLib::TokenException& e) {
        EXPECT_EQ(e.message(), "The PIN is incorrect");
    }
    EXPECT_FALSE(token->isLoggedIn());
    EXPECT_THROW(token->login(Token::User, std::wstring(33, L'1')), Poco::InvalidArgumentException);
    token->login(Token::User, L"1234");
    EXPECT_TRUE(token->isLoggedIn());
    token->close();
    EXPECT_FALSE(token->isLoggedIn());
    EXPECT_THROW(token->login(Token::User, L"1234"), TokenLib::TokenClosedException);
}

TEST_F(VirtualTokenTest, MemoryBoundsOfEveryArea)
{
    auto token = opened(true);
    struct Case
    {
        Token::MemoryType type;
        std::uint16_t size;
    };
    for (const Case c : {Case{Token::DeveloperMemory, 8192}, Case{Token::UserMemory, 32768},
                         Case{Token::FreeMemory, 21760}}) {
        SCOPED_TRACE(c.type);
        unsigned char data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        token->writeMemory(c.type, static_cast<std::uint16_t>(c.size - 8), data, 8, noKey);
        EXPECT_EQ(readArea(*token, c.type, static_cast<std::uint16_t>(c.size - 8), 8),
                  std::vector<unsigned char>(data, data + 8));
        EXPECT_THROW(token->writeMemory(c.type, static_cast<std::uint16_t>(c.size - 8), data, 9, noKey),
                     Poco::OutOfMemoryException);
        EXPECT_THROW(readArea(*token, c.type, static_cast<std::uint16_t>(c.size - 8), 9), Poco::OutOfMemoryException);
        // 16-bit offset and length whose sum wraps past 65,535 are refused too.
        EXPECT_THROW(token->writeMemory(c.type, 65535, data, 2, noKey), Poco::OutOfMemoryException);
        EXPECT_THROW(token->writeMemory(c.type, 2, data, 65535, noKey), Poco::OutOfMemoryException);
    }
    EXPECT_THROW(readArea(*token, static_cast<Token::MemoryType>(7), 0, 1), Poco::NotImplementedException);

    // A run of user memory off a block boundary reads back exactly.
    const unsigned char run[10] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    token->writeMemory(Token::UserMemory, 7, run, 10, noKey);
    EXPECT_EQ(readArea(*token, Token::UserMemory, 7, 10), std::vector<unsigned char>(run, run + 10));

    token->logout();
    EXPECT_THROW(readArea(*token, Token::UserMemory, 0, 1), TokenLib::LoginRequiredException);
    EXPECT_NO_THROW(readArea(*token, Token::DeveloperMemory, 0, 1));
    token->close();
    EXPECT_THROW(readArea(*token, Token::FreeMemory, 0, 1), TokenLib::TokenClosedException);
}

TEST_F(VirtualTokenTest, KeySlotsAndEncryption)
{
    auto token = opened(true);
    const Utilities::Binary key(std::string("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"));
    token->setKey(Token::Access{1}, 71, key, Crypto::CipherEngine::Null);
    EXPECT_THROW(token->setKey(Token::Access{1}, 72, key, Crypto::CipherEngine::Null), Poco::OutOfMemoryException);
    EXPECT_THROW(token->setKey(Token::Access{1}, 0, Utilities::Binary(33, 1), Crypto::CipherEngine::Null),
                 Poco::InvalidArgumentException);

    unsigned char plain[32] = {};
    unsigned char ours[32], reference[32];
    std::uint16_t length = 32;
    const Utilities::Binary iv(16, 0);
    token->encrypt(Crypto::CipherEngine::Zelk2FastCbc, Token::KeyType{6}, 71, iv, plain, 32, ours, length);
    EXPECT_EQ(length, 32);
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    engine->setPaddingState(false);
    engine->setKey(key);
    engine->encrypt(plain, 32, reference, iv);
    EXPECT_TRUE(std::equal(ours, ours + 32, reference));
    unsigned char back[32];
    token->decrypt(Crypto::CipherEngine::Zelk2FastCbc, Token::KeyType{6}, 71, iv, ours, 32, back, length);
    EXPECT_TRUE(std::equal(back, back + 32, plain));
    EXPECT_THROW(token->encrypt(Crypto::CipherEngine::Aes128Ecb, Token::KeyType{6}, 72, iv, plain, 16, ours, length),
                 Poco::OutOfMemoryException);

    // A short key is zero-padded; a wiped slot is all zeros.
    token->setKey(Token::Access{1}, 3, Utilities::Binary(16, 0xAB), Crypto::CipherEngine::Null);
    token->encrypt(Crypto::CipherEngine::Aes256Ecb, Token::KeyType{6}, 3, iv, plain, 16, ours, length);
    auto aes = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes256Ecb);
    aes->setPaddingState(false);
    aes->setKey(Utilities::Binary(16, 0xAB) + Utilities::Binary(16, 0));
    aes->encrypt(plain, 16, reference, iv);
    EXPECT_TRUE(std::equal(ours, ours + 16, reference));
    token->wipeKey(Token::Access{1}, 3);
    token->encrypt(Crypto::CipherEngine::Aes256Ecb, Token::KeyType{6}, 3, iv, plain, 16, ours, length);
    aes->setKey(Utilities::Binary(32, 0));
    aes->encrypt(plain, 16, reference, iv);
    EXPECT_TRUE(std::equal(ours, ours + 16, reference));

    token->logout();
    EXPECT_THROW(token->setKey(Token::Access{1}, 0, key, Crypto::CipherEngine::Null), TokenLib::LoginRequiredException);
}

TEST_F(VirtualTokenTest, NamesUpTo31Bytes)
{
    auto token = opened();
    const std::wstring longest = L"\u00e9" + std::wstring(29, L'n'); // 31 UTF-8 bytes
    token->setName(longest);
    EXPECT_EQ(token->name(), longest);
    EXPECT_THROW(token->setName(longest + L"n"), Poco::InvalidArgumentException);
    token->close();
    auto again = opened();
    again->init(Utilities::Binary());
    EXPECT_EQ(again->name(), longest);
    EXPECT_EQ(again->serialNumber(), TestFiles::serial());
}

TEST_F(VirtualTokenTest, AutoLoginRecord)
{
    const Utilities::Binary key(16, 0x5A);
    auto token = opened();
    EXPECT_FALSE(token->isAutoLogin());
    EXPECT_THROW(token->setAutoLogin(std::wstring(33, L'1'), key), Poco::InvalidArgumentException);
    token->setAutoLogin(L"1234", key);
    EXPECT_TRUE(token->isAutoLogin());
    EXPECT_THROW(token->autoLogin(Utilities::Binary(15, 1)), Crypto::CryptoException);
    token->autoLogin(key);
    EXPECT_TRUE(token->isLoggedIn());
    token->close();

    // Damaged length bytes: over 48, or not whole blocks.
    const auto good = TestFiles::read(path);
    for (unsigned length : {49u, 17u, 0u, 255u}) {
        SCOPED_TRACE(length);
        auto damaged = good;
        const unsigned char start = Format::scrambleStart(damaged[0], Layout::autoLoginOffset + 1);
        damaged[Layout::autoLoginOffset + 1] = static_cast<unsigned char>(length ^ start);
        const auto sum = Format::headerChecksum(damaged.data());
        std::copy(sum.data(), sum.data() + sum.length(), damaged.begin() + Layout::checksumOffset);
        TestFiles::write(path, damaged);
        EXPECT_THROW(opened()->autoLogin(key), TokenLib::FileCorruptedException);
    }
    TestFiles::write(path, good);

    // Reset clears the whole record, so no encrypted PIN stays in the file.
    token = opened();
    token->resetAutoLogin();
    EXPECT_FALSE(token->isAutoLogin());
    token->close();
    auto raw = TestFiles::read(path);
    Format::mess(Format::scrambleStart(raw[0], Layout::autoLoginOffset), raw.data() + Layout::autoLoginOffset,
                 Layout::autoLoginSize);
    EXPECT_TRUE(std::all_of(raw.begin() + Layout::autoLoginOffset,
                            raw.begin() + Layout::autoLoginOffset + Layout::autoLoginSize,
                            [](unsigned char b) { return b == 0; }));
    EXPECT_NO_THROW(opened());
}

TEST_F(VirtualTokenTest, ChangePinKeepsSecretsAndTheCallersState)
{
    const Utilities::Binary key(32, 0x42);
    {
        auto token = opened(true);
        token->setKey(Token::Access{1}, 9, key, Crypto::CipherEngine::Null);
        const unsigned char secret[4] = {9, 8, 7, 6};
        token->writeMemory(Token::UserMemory, 100, secret, 4, noKey);
    }
    const auto before = TestFiles::read(path);

    // Closed before: closed after.
    VirtualToken closed(TestFiles::wide(path));
    closed.changePIN(Token::User, L"1234", L"5678");
    EXPECT_FALSE(closed.isOpen());
    const auto after = TestFiles::read(path);
    EXPECT_TRUE(std::equal(before.begin() + 2816, before.begin() + 11008, after.begin() + 2816));
    EXPECT_TRUE(std::equal(before.begin() + 43776, before.end(), after.begin() + 43776));

    auto token = opened();
    EXPECT_THROW(token->login(Token::User, L"1234"), TokenLib::TokenException);
    token->login(Token::User, L"5678");
    EXPECT_EQ(readArea(*token, Token::UserMemory, 100, 4), (std::vector<unsigned char>{9, 8, 7, 6}));

    // Logged in before: logged in after, under the new key; a wrong old PIN changes nothing.
    EXPECT_THROW(token->changePIN(Token::User, L"0000", L"1111"), TokenLib::TokenException);
    EXPECT_TRUE(token->isLoggedIn());
    EXPECT_THROW(token->changePIN(Token::User, L"5678", std::wstring(33, L'1')), Poco::InvalidArgumentException);
    EXPECT_EQ(TestFiles::read(path), after);
    token->changePIN(Token::User, L"5678", L"\u00fc\u00f1\u00ee");
    EXPECT_TRUE(token->isLoggedIn());
    EXPECT_EQ(readArea(*token, Token::UserMemory, 100, 4), (std::vector<unsigned char>{9, 8, 7, 6}));
    const unsigned char more[2] = {1, 2};
    token->writeMemory(Token::UserMemory, 0, more, 2, noKey);
    token->close();
    auto again = opened();
    again->login(Token::User, L"\u00fc\u00f1\u00ee");
    EXPECT_EQ(readArea(*again, Token::UserMemory, 0, 2), (std::vector<unsigned char>{1, 2}));
}

TEST_F(VirtualTokenTest, ChangePinThroughALinkReplacesItsTarget)
{
    const std::string link = dir.file("link.usf");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    VirtualToken token(TestFiles::wide(link));
    token.changePIN(Token::User, L"1234", L"9999");
    struct stat info;
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    opened()->login(Token::User, L"9999");
}

TEST(VirtualTokenReadOnly, ChangePinInAFolderThatCannotBeWrittenLeavesTheToken)
{
    if (!inSandbox())
        GTEST_SKIP() << "needs a private mount namespace (sandbox)";
    // The token file itself is writable (bound in from a writable folder), its folder is not.
    ScratchDirectory source, folder;
    const std::string real = source.file("t.usf");
    VirtualToken::create(TestFiles::wide(real), TestFiles::serial(), L"1234");
    ASSERT_EQ(::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=1m"), 0);
    const std::string path = folder.file("t.usf");
    TestFiles::write(path, {});
    ASSERT_EQ(::mount(nullptr, folder.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ASSERT_EQ(::mount(real.c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0);
    const auto before = TestFiles::read(real);

    VirtualToken token(TestFiles::wide(path));
    token.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null);
    token.login(Token::User, L"1234");
    EXPECT_THROW(token.changePIN(Token::User, L"1234", L"5678"), Poco::WriteFileException);
    EXPECT_TRUE(token.isLoggedIn());
    unsigned char byte;
    EXPECT_NO_THROW(token.readMemory(Token::UserMemory, 0, &byte, 1, noKey));
    token.close();
    EXPECT_EQ(TestFiles::read(real), before);
    ::umount(path.c_str());
    ::umount(folder.path().c_str());
}

} // namespace
