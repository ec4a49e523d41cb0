/*
 * Checks how the receive limit is read from an ini file, by writing each sample to a temporary
 * file, loading it and comparing the resulting number with the expected one.
 */
#include "Protocol/PraxReceiveLimit.h"

#include "Config/ConfigFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quilox {
namespace {

// Owns a temporary directory with one ini file in it and removes both when it goes out of scope.
class ScratchIni {
public:
    explicit ScratchIni(const std::string& content) {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/quilox-protocol-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/client.ini";
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the file is read.
        std::ofstream(path_) << content;
    }
    ~ScratchIni() {
        // The file goes first, because rmdir removes only empty directories.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    std::wstring path() const { return std::wstring(path_.begin(), path_.end()); }

private:
    std::string dir_;
    std::string path_;
};

TEST(PraxReceiveLimitTest, SettingWithDefaultAndRange) {
    struct Case {
        const char* content;
        std::int32_t expected;
    };
    const std::int32_t def = 64 * 1024 * 1024;
    // Both ends of the range, 4194304 and 2147483647, are accepted. Values outside it give the
    // default and are not clamped.
    const Case cases[] = {
        {"", def},
        {"[XANT]\nPraxPort=999\n", def},
        {"[XANT]\nGrpcReceiveLimit=8388608\n", 8388608},
        {"[XANT]\nGrpcReceiveLimit=4194304\n", 4194304},
        {"[XANT]\nGrpcReceiveLimit=2147483647\n", 2147483647},
        {"[XANT]\nGrpcReceiveLimit=4194303\n", def},     // below gRPC's own default
        {"[XANT]\nGrpcReceiveLimit=2147483648\n", def},  // does not fit gRPC's int
        {"[XANT]\nGrpcReceiveLimit=99999999999\n", def},
        {"[XANT]\nGrpcReceiveLimit=-8388608\n", def},
        {"[XANT]\nGrpcReceiveLimit=8M\n", def},
        {"[XANT]\nGrpcReceiveLimit=\n", def},
        {"[Other]\nGrpcReceiveLimit=8388608\n", def},
    };
    for (const Case& c : cases) {
        ScratchIni ini(c.content);
        ConfigFile config(ini.path());
        EXPECT_EQ(PraxReceiveLimit::fromConfig(config), c.expected) << c.content;
    }
}

}  // namespace
}  // namespace quilox
