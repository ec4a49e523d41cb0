// The cipher library is initialised once for the whole test binary.
#include <CryptoLibrary.h>

#include <gtest/gtest.h>

namespace {

struct CrlibEnvironment : ::testing::Environment {
    void SetUp() override { CryptoPluginInit(); }
    void TearDown() override { CryptoPluginFini(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CrlibEnvironment);

}  // namespace
