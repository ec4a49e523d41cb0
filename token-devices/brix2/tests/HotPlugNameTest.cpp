#include <gtest/gtest.h>

#include "HotPlugWatcher.h"

namespace {

TEST(HotPlugNameTest, OnlyHidrawWithDigits)
{
    EXPECT_EQ(0, Brix2::HotPlugWatcher::hidrawNumber("hidraw0"));
    EXPECT_EQ(63, Brix2::HotPlugWatcher::hidrawNumber("hidraw63"));
    for (const char* name : {"hidraw", "hidraw2x", "hidraw-1", "xhidraw1", "hidra", "hidraw12345678", ""})
        EXPECT_EQ(-1, Brix2::HotPlugWatcher::hidrawNumber(name)) << name;
}

} // namespace
