#include <gtest/gtest.h>

#include <unistd.h>

#include "clientinfo/GeneralClientInfo.h"
#include "login/tests/LoginFakes.h"
#include "tokens/TokenClientInfo.h"
#include "os/OsInfoProvider.h"
#include "os/ResolutionInfoReader.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
ClientInfoSources fixedSources()
{
    ClientInfoSources s;
    s.pcid = [] { return std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8); };
    s.osVersion = [] { return 310u; };
    s.machine = [] { return std::string("x86_64"); };
    s.environmentVariable = [](const std::string& name) { return "value of " + name; };
    s.macAddress = [](const std::string&) { return std::array<unsigned char, 6>{1, 2, 3, 4, 5, 6}; };
    s.timeZone = [] { return std::string(";0;false"); };
    s.language = [] { return std::string("de_DE.UTF-8;en_US.UTF-8"); };
    s.resolution = [] { return std::string(); };
    s.defaultBrowser = [] { return std::string("unknown"); };
    return s;
}

TEST(ClientInfoTest, TokenLoginFields)
{
    auto token = std::make_shared<test::FakeToken>(Utilities::Binary(32u, 0));
    TokenClientInfo provider(ClientRunningMode::Console, "10.1.1.2", "10.1.1.1", 894, 3, fixedSources(), token);
    messages::ClientInfo info;
    provider.fillBuffer(&info);
    EXPECT_EQ(8u, info.pcid().size());
    EXPECT_EQ(310u, info.os_version().version());
    EXPECT_TRUE(info.os_version().x64());
    EXPECT_EQ("value of \"userdomain\"", info.domain_name());
    EXPECT_EQ("value of \"computername\"", info.host_name());
    EXPECT_EQ("value of \"username\"", info.user_name());
    EXPECT_EQ(3u, info.driver_type());
    EXPECT_EQ(4u, info.vendor_id());
    EXPECT_EQ(0u, info.client_type());
    EXPECT_EQ(6u, info.client_version().major());
    EXPECT_EQ(42544u, info.client_version().revision());
    EXPECT_EQ(1u, info.client_running_mode());
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06", 6), info.mac_address());
    EXPECT_EQ("10.1.1.2", info.real_ip());
    EXPECT_EQ("10.1.1.1", info.server_ip());
    EXPECT_EQ("Real", info.running_place());
    EXPECT_EQ(";0;false", info.time_zone_info());
    EXPECT_EQ("", info.resolution_info());
    EXPECT_EQ(894u, info.keep_alive_port());
    EXPECT_EQ(3u, info.token_type());
    EXPECT_EQ("SERIAL", info.token_serial_number());
    EXPECT_FALSE(info.autologin_status());
    EXPECT_EQ(0u, info.client_platform());
}

TEST(ClientInfoTest, MachineReaders)
{
    const auto system = ClientInfoSources::system("pc");
    // No interface holds a documentation address.
    const auto mac = system.macAddress("203.0.113.77");
    EXPECT_EQ((std::array<unsigned char, 6>{}), mac);
    EXPECT_EQ("", system.environmentVariable("userdomain"));
    const std::string zone = system.timeZone();
    EXPECT_EQ(2, std::count(zone.begin(), zone.end(), ';')) << zone;
    EXPECT_TRUE(zone.size() > 6 && (zone.substr(zone.size() - 5) == ";true" || zone.substr(zone.size() - 6) == ";false"));
    const std::string language = system.language();
    EXPECT_NE(std::string::npos, language.find(';'));
    unsetenv("DISPLAY");
    EXPECT_EQ("", system.resolution());
    EXPECT_TRUE(os::internal::ResolutionInfoReader::getAll().resolutions.empty());
    const auto current = os::internal::ResolutionInfoReader::getCurrent();
    EXPECT_EQ(0, current.width);
    EXPECT_EQ(0, current.height);
}

TEST(ClientInfoTest, OperatingSystemTextsAndTheLocaleReader)
{
    EXPECT_EQ("Europe/Berlin;-60;false", os::serialize(os::TimeZoneInfo{"Europe/Berlin", -60, false}));
    EXPECT_EQ(";0;true", os::serialize(os::TimeZoneInfo{"", 0, true}));
    EXPECT_EQ("de_DE.UTF-8;C", os::serialize(os::LanguageInfo{"de_DE.UTF-8", "C"}));
    EXPECT_EQ("1920x1080;1280x1024;", os::serialize(os::ResoltuionInfo{{"1920x1080", "1280x1024"}}));
    EXPECT_EQ("", os::serialize(os::ResoltuionInfo{}));

    const os::internal::OsInfoProvider provider;
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    setenv("LANG", "fa_IR", 1);
    auto language = provider.getLanguageInfo();
    EXPECT_EQ("de_DE.UTF-8", language.timeLocale);
    EXPECT_EQ("fa_IR", language.language);
    unsetenv("LC_TIME");
    language = provider.getLanguageInfo();
    EXPECT_EQ("", language.timeLocale);
    EXPECT_EQ("fa_IR", language.language);
    // Only the three quoted names are asked of the system.
    EXPECT_EQ("", GeneralClientInfo::getEnvironmentVariable("username"));
    EXPECT_EQ("", GeneralClientInfo::getEnvironmentVariable("\"PATH\""));
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    EXPECT_EQ(host, GeneralClientInfo::getEnvironmentVariable("\"computername\""));
}
} // namespace
} // namespace quilox
