#include "logging/CSpecialLog.h"

#include "logging/tests/LogFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(CSpecialLog, EachLineReplacesTheFile) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "writes /var/log/xant; runs only inside the sandbox";
    }
    EXPECT_TRUE(CSpecialLog::log("[E] VIP: Address pool full or corrupt"));
    EXPECT_TRUE(CSpecialLog::log("\n[12/31/26-04:30:00] [E] VIP: Duplicate NatIP [198.51.100.7]"));
    EXPECT_EQ(readAll("/var/log/xant/sl.log"), "\n[12/31/26-04:30:00] [E] VIP: Duplicate NatIP [198.51.100.7]\n");
    EXPECT_TRUE(CSpecialLog::log("other", "other.log"));
    EXPECT_EQ(readAll("/var/log/xant/other.log"), "other\n");
    // A link in its place is not followed.
    std::ofstream("/var/log/xant/victim") << "keep\n";
    ASSERT_EQ(unlink("/var/log/xant/sl.log"), 0);
    ASSERT_EQ(symlink("/var/log/xant/victim", "/var/log/xant/sl.log"), 0);
    EXPECT_FALSE(CSpecialLog::log("line"));
    EXPECT_EQ(readAll("/var/log/xant/victim"), "keep\n");
}

}  // namespace
