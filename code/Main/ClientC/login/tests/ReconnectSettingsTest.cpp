#include <fstream>

#include <gtest/gtest.h>

#include "clientinfo/ClientRunningMode.h"
#include "Config/ConfigFile.h"
#include "login/ReconnectSettings.h"

namespace quilox
{
namespace
{
int retriesOf(ReconnectSettings settings, int limit = 100)
{
    int count = 0;
    while (count < limit && settings.retry())
        ++count;
    return count;
}

TEST(ReconnectSettingsTest, FromTheSessionSection)
{
    const std::string path = ::testing::TempDir() + "reconnect_settings_test.ini";
    // INI text, running mode, retries allowed (100 = without limit)
    const std::vector<std::tuple<std::string, ClientRunningMode, int>> cases = {
        {"", ClientRunningMode::Console, 100},
        {"[Session]\nEnableInfiniteTry=false\n", ClientRunningMode::Console, 5},
        {"[Session]\nEnableInfiniteTry=false\nFiniteTryCount=0\n", ClientRunningMode::Console, 0},
        {"[Session]\nEnableInfiniteTry=false\nFiniteTryCount=2\n", ClientRunningMode::Console, 2},
        {"[Session]\nEnableInfiniteTry=false\nFiniteTryCount=-4\n", ClientRunningMode::Console, 0},
        {"[Session]\nEnableInfiniteTry=false\nFiniteTryCount=0\n", ClientRunningMode::Service, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::get<0>(c));
        std::ofstream(path) << std::get<0>(c);
        ConfigFile config(std::wstring(path.begin(), path.end()));
        EXPECT_EQ(std::get<2>(c), retriesOf(ReconnectSettings::fromConfig(config, std::get<1>(c))));
    }
}

TEST(ReconnectSettingsTest, NegativeCountIsZero)
{
    EXPECT_EQ(0, retriesOf(ReconnectSettings(false, -1)));
    EXPECT_EQ(0, ReconnectSettings(false, -7).triesLeft());
}
} // namespace
} // namespace quilox
