#include "Config/ConfigFile.h"
#include "Grpc/LoopbackPeerSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using quilox::LoopbackPeerSettings;
using quilox::LoopbackService;
using Names = std::vector<std::string>;

TEST(LoopbackPeerSettings, NamesAreACommaListTrimmedWithoutEmptyEntries) {
    EXPECT_EQ(Names({"a", "b c"}), LoopbackPeerSettings::parseNames(" a ,, b c ,\t"));
    EXPECT_EQ(Names(), LoopbackPeerSettings::parseNames(""));
    EXPECT_EQ(Names(), LoopbackPeerSettings::parseNames(" , "));
    EXPECT_EQ(Names({"client_send"}), LoopbackPeerSettings::parseNames("client_send"));
}

class LoopbackPeerSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("quilox-peers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 ".ini");
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }
    Names read(LoopbackService service) const {
        const std::string p = path_.string();
        quilox::ConfigFile config(std::wstring(p.begin(), p.end()));
        return LoopbackPeerSettings::allowedNames(config, service);
    }
    std::filesystem::path path_;
};

TEST_F(LoopbackPeerSettingsFile, DefaultsAreTheCallersNamesOfTheCredentialSet) {
    EXPECT_EQ(Names({"prax_send"}), read(LoopbackService::PraxC));
    EXPECT_EQ(Names({"client_send"}), read(LoopbackService::ClientAgent));
    EXPECT_EQ(Names({"client_send"}), read(LoopbackService::Client));
}

TEST_F(LoopbackPeerSettingsFile, EachServiceReadsItsOwnKey) {
    std::ofstream(path_) << "[LoopbackPeers]\n"
                            "PraxCAllowedNames = one, two\n"
                            "clientagentallowednames = three\n"
                            "ClientAllowedNames =\n";
    EXPECT_EQ(Names({"one", "two"}), read(LoopbackService::PraxC));
    EXPECT_EQ(Names({"three"}), read(LoopbackService::ClientAgent));
    EXPECT_EQ(Names(), read(LoopbackService::Client));  // present but empty: nobody
}

}  // namespace
