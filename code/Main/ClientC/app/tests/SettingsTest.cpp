// The user-editable client settings on a real INI file.

#include <gtest/gtest.h>

#include "Config/ConfigFile.h"
#include "app/Settings.h"
#include "TestScratchDirectory.h"
#include "Utilities/Exceptions.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

TEST(SettingsTest, DefaultsAndWrites)
{
    TestScratchDirectory scratch("/tmp/client-settings");
    ConfigFile config(Utilities::from_utf8(scratch.file("client.ini")));
    Settings settings(config);

    std::wstring a, b, c;
    bool infinite = true, flag = true, traffic = true;
    settings.readMoreOptions(a, infinite, flag, b);
    EXPECT_EQ(a, L"Simple");
    EXPECT_FALSE(infinite);
    EXPECT_FALSE(flag);
    EXPECT_EQ(b, L"Quit");
    settings.readLanguageOptions(a);
    EXPECT_EQ(a, L"en");
    settings.readLogOptions(a, traffic, b);
    EXPECT_EQ(a, L"info");
    EXPECT_FALSE(traffic);
    EXPECT_EQ(b, L"logs\\client.log");
    std::uint16_t mss = 1;
    EXPECT_FALSE(settings.readTcpMss(mss));
    EXPECT_EQ(mss, 0);

    settings.setLogOptions(L"debug", true, L"");
    settings.readLogOptions(a, traffic, b);
    EXPECT_EQ(a, L"debug");
    EXPECT_TRUE(traffic);
    EXPECT_EQ(b, L"logs\\Client.log");

    settings.setTcpMss(true, 1360);
    EXPECT_TRUE(settings.readTcpMss(mss));
    EXPECT_EQ(mss, 1360);
    settings.setTcpMss(false, 1360);
    EXPECT_FALSE(settings.readTcpMss(mss));

    settings.setMoreOptions(L"Advanced", L"de", true, false, L"Minimize");
    settings.readMoreOptions(a, infinite, flag, b);
    EXPECT_EQ(a, L"Advanced");
    EXPECT_TRUE(infinite);
    EXPECT_EQ(b, L"Minimize");
    settings.readLanguageOptions(a);
    EXPECT_EQ(a, L"de");

    settings.setScriptOptions(L"/bin/pre", L"/bin/up", L"/bin/down");
    settings.readScriptOptions(a, b, c);
    EXPECT_EQ(a + L"|" + b + L"|" + c, L"/bin/pre|/bin/up|/bin/down");

    settings.setPraxPortInOption(1999);
    EXPECT_EQ(config.getUint16Value("XANT", "PraxPort", 0), 1999);
    // The stored module path again: nothing to load.
    EXPECT_TRUE(settings.setPkcs11Options(L""));
    EXPECT_FALSE(settings.isStartupModeEnabled());
}

TEST(SettingsTest, ARefusedValueLeavesTheOthersStoredWithItAsTheyWere)
{
    TestScratchDirectory scratch("/tmp/client-settings-refused");
    ConfigFile config(Utilities::from_utf8(scratch.file("client.ini")));
    Settings settings(config);
    settings.setLogOptions(L"debug", true, L"/var/log/xant/client.log");
    settings.setMoreOptions(L"Advanced", L"de", true, false, L"Minimize");
    settings.setScriptOptions(L"/bin/pre", L"/bin/up", L"/bin/down");
    const std::wstring broken = L"two\rlines";

    EXPECT_THROW(settings.setLogOptions(L"trace", false, broken), InvalidConfigValueException);
    EXPECT_THROW(settings.setMoreOptions(L"Simple", L"fr", false, false, broken), InvalidConfigValueException);
    EXPECT_THROW(settings.setScriptOptions(L"/bin/other", L"/bin/other", broken), InvalidConfigValueException);

    std::wstring a, b, c;
    bool traffic = false, infinite = false, flag = false;
    settings.readLogOptions(a, traffic, b);
    EXPECT_EQ(a + L"|" + b, L"debug|/var/log/xant/client.log");
    EXPECT_TRUE(traffic);
    settings.readMoreOptions(a, infinite, flag, b);
    EXPECT_EQ(a + L"|" + b, L"Advanced|Minimize");
    settings.readLanguageOptions(a);
    EXPECT_EQ(a, L"de");
    settings.readScriptOptions(a, b, c);
    EXPECT_EQ(a + L"|" + b + L"|" + c, L"/bin/pre|/bin/up|/bin/down");
}
