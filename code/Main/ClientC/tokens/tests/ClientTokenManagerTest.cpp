// The client token manager on virtual token files, with the client settings of the sandbox's
// private /etc/xant/client.ini.

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tokens/ClientTokenManager.h"
#include "Config/ConfigFile.h"
#include "TestScratchDirectory.h"
#include "TokenExceptions.h"
#include "Utilities/Exceptions.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

namespace
{
// The tests overwrite this fixed system path, so they run only where /etc is private to the
// sandbox.
const std::string kOptions = "/etc/xant/client.ini";
const Utilities::Binary kSerial(std::string("00112233445566778899AABBCCDDEEFF"));
const Utilities::Binary kAutoLoginKey(std::string("000102030405060708090A0B0C0D0E0F"));

// Reads the bytes unchanged, so two token files can be compared exactly. A file that cannot be
// opened gives an empty string, not an error.
std::string content(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Works on process-wide singletons, so state would leak from one test to the next. Each test
// therefore starts with an empty settings file and ends by releasing the manager.
class ClientTokenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here returns before the settings file is touched and keeps the test body from
        // running. TearDown still runs, so release() is then called although this test never asked
        // for a manager.
        if (::getenv("QUILOX_SANDBOX") == nullptr)
            GTEST_SKIP() << "needs the sandbox's private /etc";
        writeOptions("");
    }
    void TearDown() override { ClientTokenManager::release(); }

    void writeOptions(const std::string& text)
    {
        // The order matters: the old manager goes first, then the file changes, then the settings
        // are reloaded. The next instance() call thus starts from the new text. Take the manager
        // again after calling this; a reference from before must not be used.
        ClientTokenManager::release();
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before reload() reads it.
        std::ofstream(kOptions, std::ios::trunc) << text;
        configInstance().reload();
    }

    // A virtual token with zones 0..count-1, made beside the others.
    std::string makeToken(const std::string& name, unsigned zones = 1, bool forceChangePin = false,
                          bool autoLogin = false)
    {
        // Builds the token through QuiloxTokenManager, not the manager under test, so the settings
        // file does not learn of it. Tests register the returned path themselves, through
        // writeOptions or addVirtualToken.
        const std::string path = scratch.file(name);
        auto& manager = QuiloxTokenManager::instance();
        manager.createVirtualToken(Utilities::from_utf8(path), kSerial, L"1234");
        auto* token = manager.attach(Utilities::from_utf8(path), TokenLib::Token::Virtual);
        token->open();
        token->login(TokenLib::Token::User, L"1234");
        std::vector<Zone> list;
        for (unsigned n = 0; n < zones; ++n)
        {
            Zone zone;
            // Numbers count from 0 but names from 1: with zones = 2 the token holds 0 "zone 1" and
            // 1 "zone 2".
            zone.setZoneNumber(static_cast<std::uint8_t>(n));
            zone.setName("zone " + std::to_string(n + 1));
            list.push_back(zone);
        }
        token->writeZones(list);
        token->setForceChangePIN(forceChangePin);
        token->writeBitwiseFields();
        if (autoLogin)
            token->setAutoLogin(L"1234", kAutoLoginKey);
        token->logout();
        // Drops the manager that attached the token, so the test does not begin with this file
        // already attached.
        QuiloxTokenManager::release();
        return path;
    }

    std::string paths() { return Utilities::to_utf8(configInstance().getWstringValue("Token", "Path", L"")); }

    TestScratchDirectory scratch{"/tmp/client-token-manager"};
};

TEST_F(ClientTokenManagerTest, TokenTextsByPositionAndPath)
{
    const auto a = makeToken("a.usf", 1);
    const auto b = makeToken("b.usf", 2);
    // Several tokens share one setting, separated by semicolons; their order fixes the positions
    // used below.
    writeOptions("[Token]\nPath=" + a + ";" + b + "\n");
    auto& manager = ClientTokenManager::instance();
    ASSERT_EQ(manager.getAttachedTokens().size(), 2u);

    // A text that starts with a colon is a position counted from 1, and other text is a path. The
    // overload taking a long counts from 0, so ":1" and 0L name the same token.
    manager.openToken(std::string(":2"));
    EXPECT_EQ(Utilities::to_utf8(manager.getCurrentToken()->path()), b);
    manager.openToken(std::string(":1"));
    EXPECT_EQ(Utilities::to_utf8(manager.getCurrentToken()->path()), a);
    manager.openToken(b);
    EXPECT_EQ(Utilities::to_utf8(manager.getCurrentToken()->path()), b);

    struct Case
    {
        const char* text;
        int code; // 0 invalid argument, 1 out of range
    };
    // With two tokens only ":1" and ":2" are positions. Trailing characters as in ":1x" are
    // refused, not ignored, and digits too large for a 64-bit integer give the range exception
    // instead.
    for (const Case& c : {Case{":0", 0}, Case{":-1", 0}, Case{":3", 0}, Case{":x", 0}, Case{":", 0},
                          Case{":1x", 0}, Case{":99999999999999999999999", 1}})
    {
        SCOPED_TRACE(c.text);
        if (c.code == 0)
            EXPECT_THROW(manager.openToken(std::string(c.text)), Poco::InvalidArgumentException);
        else
            EXPECT_THROW(manager.openToken(std::string(c.text)), Poco::RangeException);
    }
    EXPECT_THROW(manager.openToken(-1L), Poco::InvalidArgumentException);
    EXPECT_THROW(manager.openToken(2L), Poco::InvalidArgumentException);

    // Token b is the last one opened without an error. It holds zones 0 and 1, while a holds only
    // zone 0.
    Zone zone;
    EXPECT_TRUE(manager.findZone(1, zone));
    EXPECT_EQ(zone.name(), "zone 2");
    EXPECT_FALSE(manager.findZone(2, zone));
}

TEST_F(ClientTokenManagerTest, RegisteringAndRemovingVirtualTokens)
{
    const auto a = makeToken("a.usf");
    const auto b = makeToken("b.usf");
    auto& manager = ClientTokenManager::instance();
    manager.addVirtualToken(Utilities::from_utf8(a));
    manager.addVirtualToken(Utilities::from_utf8(b));
    EXPECT_EQ(paths(), a + ";" + b);
    // Caught by hand because the numeric code is checked as well as the type.
    try
    {
        manager.addVirtualToken(Utilities::from_utf8(a));
        FAIL() << "a second add of one file";
    }
    catch (const DuplicateVirtualTokenException& e)
    {
        EXPECT_EQ(e.code(), 2057);
    }
    EXPECT_EQ(paths(), a + ";" + b);
    EXPECT_EQ(manager.getAttachedTokens().size(), 2u);

    for (long index : {-1L, 2L})
        EXPECT_THROW(manager.removeVirtualToken(index), TokenLib::TokenNotFoundException) << index;
    manager.removeVirtualToken(0);
    // Removal leaves a separator after the last path, while adding does not: "a;b" becomes "b;".
    // Whoever reads this setting meets an empty last entry.
    EXPECT_EQ(paths(), b + ";");
    ASSERT_EQ(manager.getAttachedTokens().size(), 1u);
    EXPECT_EQ(Utilities::to_utf8(manager.getAttachedTokens()[0]->path()), b);
}

TEST_F(ClientTokenManagerTest, ForcedPinChangeLeavesABackupAndClearsTheFlag)
{
    const auto path = makeToken("t.usf", 1, true);
    // Taken before the manager touches the token, as the backup must equal the file from before
    // the PIN change.
    const auto before = content(path);
    ::chmod(path.c_str(), 0640);
    auto& manager = ClientTokenManager::instance();
    manager.addVirtualToken(Utilities::from_utf8(path));
    manager.openToken(0L);
    try
    {
        manager.verifyForceChangePin();
        FAIL() << "the flag is set";
    }
    catch (const ForceChangePinException& e)
    {
        EXPECT_EQ(e.code(), 258);
    }
    manager.changeTokenPin(0, L"1234", L"5678");
    // The backup lies beside the token, with "_backup" put before the extension: t.usf gives
    // t_backup.usf.
    const std::string backup = scratch.file("t_backup.usf");
    EXPECT_EQ(content(backup), before);
    struct stat st{};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    // The backup must carry the token's own mode, set to 0640 above, and not one that follows from
    // the umask.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    manager.openToken(0L);
    EXPECT_NO_THROW(manager.verifyForceChangePin());
    EXPECT_THROW(manager.loginToken(L"1234"), Poco::Exception);
    EXPECT_NO_THROW(manager.loginToken(L"5678"));
    manager.getCurrentToken()->logout();

    // A backup that cannot be written is a clear failure and no write happens.
    ::chmod(scratch.path().c_str(), 0500);
    // Root can write despite mode 0500, so the failure cannot be provoked there and the check is
    // left out.
    if (::access(scratch.path().c_str(), W_OK) != 0)
    {
        try
        {
            manager.changeTokenPin(0, L"5678", L"9999");
            ADD_FAILURE() << "no backup, no change";
        }
        catch (const BackupVirtualTokenException& e)
        {
            EXPECT_EQ(e.code(), 2054);
        }
    }
    ::chmod(scratch.path().c_str(), 0700);
}

TEST_F(ClientTokenManagerTest, AutoLoginNeedsTheKeySetting)
{
    const auto path = makeToken("auto.usf", 1, false, true);
    writeOptions("[Token]\nPath=" + path + "\n");
    auto& manager = ClientTokenManager::instance();
    manager.openToken(0L);
    // The token stores its auto-login data, but the settings hold no AutoLoginKey. An empty PIN is
    // then refused while the real one still works.
    EXPECT_FALSE(manager.canAutoLogin());
    EXPECT_THROW(manager.loginToken(L""), Poco::Exception);
    EXPECT_NO_THROW(manager.loginToken(L"1234"));
    manager.getCurrentToken()->logout();

    // The key is written as hex text and must be the one given to setAutoLogin in makeToken.
    writeOptions("[Token]\nPath=" + path + "\nAutoLoginKey=" + kAutoLoginKey.toHexString() + "\n");
    auto& again = ClientTokenManager::instance();
    again.openToken(0L);
    EXPECT_TRUE(again.canAutoLogin());
    EXPECT_NO_THROW(again.loginToken(L""));
}

TEST(ClientTokenManagerNames, TypeTexts)
{
    // Types 0 to 5 have names; 6, the first value past them, and the largest 32-bit value give an
    // empty text, not an exception.
    const char* const expected[] = {"Token-V2", "Token-V3", "PKCS11", "Virtual", "PKI", "PFX", ""};
    for (std::uint32_t type = 0; type < 7; ++type)
        EXPECT_EQ(ClientTokenManager::getTokenTypeString(type), expected[type]);
    EXPECT_EQ(ClientTokenManager::getTokenTypeString(0xFFFFFFFFu), "");
}
} // namespace
