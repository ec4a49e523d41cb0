#include "Config/ConfigFile.h"
#include "Grpc/LoopbackPeerSettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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
    // path_ does not exist yet: it lies in a fresh scratch folder of its own.
    void SetUp() override {
        std::filesystem::create_directories(QUILOX_GRPC_TEST_SCRATCH);
        std::string pattern = std::string(QUILOX_GRPC_TEST_SCRATCH) + "/peers-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        scratch_ = pattern;
        path_ = scratch_ / "client.ini";
    }
    void TearDown() override {
        if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
    }
    Names read(LoopbackService service) const {
        const std::string p = path_.string();
        quilox::ConfigFile config(std::wstring(p.begin(), p.end()));
        return LoopbackPeerSettings::allowedNames(config, service);
    }
    std::filesystem::path scratch_;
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
