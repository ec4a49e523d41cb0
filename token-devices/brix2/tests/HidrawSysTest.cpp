#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "brix2_hid_protocol.h"

namespace {

// The real seam on a folder of plain files named like hidraw nodes: none answers the identity
// query, so none counts and none opens.
TEST(HidrawSysTest, PlainFilesAreNoModules)
{
    const auto dir = std::filesystem::path(BRIX2_TEST_SCRATCH) / ("dev-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"hidraw0", "hidraw1", "hidraw7"})
        std::ofstream(dir / name) << "x";
    Brix2::Brix2Environment environment;
    environment.deviceDirectory = dir.string() + "/";
    environment.lockDirectory = dir.string();
    const auto names = environment.sys->listDirectory(environment.deviceDirectory);
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "hidraw7"));
    EXPECT_EQ(0, k2_GetModuleCount(environment));
    BrixHID* object = CreateBrixHID(environment);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(258, k2_OpenDevice(object, 0));
    EXPECT_EQ(-1, GetBrixID(object));
    DestroyBrixHID(object);
    std::filesystem::remove_all(dir);
}

} // namespace
