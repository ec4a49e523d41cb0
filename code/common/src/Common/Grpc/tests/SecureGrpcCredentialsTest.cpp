#include "Grpc/SecureGrpcCredentials.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

using quilox::SecureGrpcCredentials;

class SecureGrpcCredentialsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(QUILOX_GRPC_TEST_SCRATCH);
        std::string pattern = std::string(QUILOX_GRPC_TEST_SCRATCH) + "/creds-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void touch(const std::string& name) const { std::ofstream(path(name)); }

    std::filesystem::path dir_;
};

struct MissingFileCase {
    const char* label;
    bool server;
    bool caExists, keyExists, certExists;
    const char* reported;  // the file the message names
};

TEST_F(SecureGrpcCredentialsFiles, MissingFileNamesTheFirstUnreadableOneWithTheSidePrefix) {
    const MissingFileCase cases[] = {
        {"client without CA", false, false, true, true, "ca.crt"},
        {"client without key", false, true, false, true, "side.key"},
        {"client without certificate", false, true, true, false, "side.crt"},
        {"server without key", true, true, false, true, "side.key"},
        {"server without CA and key", true, false, false, true, "ca.crt"},
        {"server without certificate", true, true, true, false, "side.crt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        if (c.caExists) touch("ca.crt");
        if (c.keyExists) touch("side.key");
        if (c.certExists) touch("side.crt");
        const std::string expected = std::string(c.server ? "Failed to read grpc server credential: "
                                                          : "Failed to read grpc channel credential: ") +
                                     "Failed to read file '" + path(c.reported) + "'.";
        try {
            if (c.server) {
                SecureGrpcCredentials::getServerCredentials(path("ca.crt"), path("side.key"), path("side.crt"));
            } else {
                SecureGrpcCredentials::getClientCredentials(path("ca.crt"), path("side.key"), path("side.crt"));
            }
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(expected, e.what());
        }
    }
}

TEST_F(SecureGrpcCredentialsFiles, EmptyFilesAreReadWithoutError) {
    touch("ca.crt");
    touch("side.key");
    touch("side.crt");
    EXPECT_NE(nullptr, SecureGrpcCredentials::getClientCredentials(path("ca.crt"), path("side.key"), path("side.crt")));
    EXPECT_NE(nullptr, SecureGrpcCredentials::getServerCredentials(path("ca.crt"), path("side.key"), path("side.crt")));
}

TEST_F(SecureGrpcCredentialsFiles, DirectoryInPlaceOfAFileIsReported) {
    std::filesystem::create_directories(path("ca.crt"));
    touch("side.key");
    touch("side.crt");
    EXPECT_THROW(SecureGrpcCredentials::getClientCredentials(path("ca.crt"), path("side.key"), path("side.crt")),
                 std::runtime_error);
}

}  // namespace
