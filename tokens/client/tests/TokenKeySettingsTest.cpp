#include <fstream>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "ScratchDirectory.h"
#include "TokenKeySettings.h"
#include "Utilities/TextConversions.h"

namespace {

using namespace quilox;

TEST(TokenKeySettings, HexKeysOfTheRightLengthOnly)
{
    ScratchDirectory dir;
    const std::string path = dir.file("client.ini");
    auto configWith = [&](const std::string& lines) {
        std::ofstream(path, std::ios::trunc) << "[Token]\n" << lines;
        return std::make_unique<ConfigFile>(Utilities::from_utf8(path));
    };

    auto config = configWith("");
    EXPECT_EQ(TokenKeySettings::channelKey(*config).toHexString(),
              "B7D41E9A2C6F083E5D1B7A94C2E6F0A84F2C9E1D7A3B6058E2D9C4A17F3B0E65");
    EXPECT_THROW(TokenKeySettings::databaseSeedKey(*config), Poco::NotFoundException);
    EXPECT_THROW(TokenKeySettings::autoLoginKey(*config), Poco::NotFoundException);

    config = configWith("DatabaseSeedKey=00112233445566778899aabbccddeeff\nAutoLoginKey=FFEEDDCCBBAA99887766554433221100\n");
    EXPECT_EQ(TokenKeySettings::databaseSeedKey(*config).toHexString(), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(TokenKeySettings::autoLoginKey(*config).length(), 16u);

    for (const char* bad : {"0011", "00112233445566778899aabbccddeeff00", "0x112233445566778899aabbccddeeff",
                            " 0112233445566778899aabbccddeeff", "zz112233445566778899aabbccddeeff"}) {
        SCOPED_TRACE(bad);
        config = configWith(std::string("DatabaseSeedKey=") + bad + "\n");
        try {
            TokenKeySettings::databaseSeedKey(*config);
            FAIL() << "accepted";
        } catch (const Poco::InvalidArgumentException& e) {
            // The error names the setting, never its value.
            EXPECT_NE(e.displayText().find("Token/DatabaseSeedKey"), std::string::npos);
            EXPECT_EQ(e.displayText().find(bad + 2), std::string::npos);
        }
    }
}

} // namespace
