/*
 * Checks Brix3Settings::load() against real files in a fresh temporary directory. One path is
 * rewritten for each table row, then reused for the owner and missing-file checks.
 */
#include "library/Brix3Settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Brix3Settings, OnlyASoundFileGivesValues)
{
    char pattern[] = "/tmp/brix3-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/brix3.conf";
    // Mode 0644 passes because reading by others is allowed, while 0620 and 0602 fail on the group
    // and other write bits. The rows with mode 0600 and EINVAL have a seven-character host value,
    // no factory value, and an unknown key.
    const struct
    {
        const char* text;
        mode_t mode;
        int result;
    } cases[] = {
        {"HostIdentifier = ABCDEFGH\nFactoryReference = FACTORY\n", 0600, 0},
        {"# issuer values\nHostIdentifier=ABCDEFGH\nFactoryReference=FACTORY\n", 0644, 0},
        {"HostIdentifier = ABCDEFGH\nFactoryReference = FACTORY\n", 0620, EACCES},
        {"HostIdentifier = ABCDEFGH\nFactoryReference = FACTORY\n", 0602, EACCES},
        {"HostIdentifier = ABCDEFG\nFactoryReference = FACTORY\n", 0600, EINVAL},
        {"HostIdentifier = ABCDEFGH\n", 0600, EINVAL},
        {"HostIdentifier = ABCDEFGH\nFactoryReference = FACTORY\nOther = 1\n", 0600, EINVAL},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // load() reads it.
        std::ofstream(path) << c.text;
        ::chmod(path.c_str(), c.mode);
        Brix3::Brix3Settings settings;
        EXPECT_EQ(settings.load(path, ::geteuid()), c.result) << c.text;
        EXPECT_EQ(settings.hostIdentifier().has_value(), c.result == 0);
        if (c.result == 0) {
            // The explicit length 8 brings the terminating zero into the comparison.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings.factoryReference()->data()), 8),
                      std::string("FACTORY\0", 8));
        }
    }
    std::ofstream(path) << "HostIdentifier = ABCDEFGH\nFactoryReference = FACTORY\n";
    ::chmod(path.c_str(), 0600);
    Brix3::Brix3Settings settings;
    EXPECT_EQ(settings.load(path, ::geteuid() + 1), EACCES) << "another owner";
    EXPECT_EQ(settings.load(path + ".missing", ::geteuid()), ENOENT);
    std::filesystem::remove_all(pattern);
}

} // namespace
