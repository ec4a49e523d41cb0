#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Aes128.h"
#include "Brix2Settings.h"

namespace {

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDir = std::filesystem::path(BRIX2_TEST_SCRATCH) / ("settings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
        mPath = (mDir / "brix2.conf").string();
        std::filesystem::remove(mPath);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    void write(const std::string& text, mode_t mode = 0600)
    {
        std::ofstream(mPath) << text;
        ::chmod(mPath.c_str(), mode);
    }

    std::filesystem::path mDir;
    std::string mPath;
};

const char* kGood = "# module keys\n"
                    "DerivationBlock = 000102030405060708090a0b0c0d0e0f\n"
                    "UserMemoryKey=FFEEDDCCBBAA99887766554433221100\n";

TEST_F(SettingsFileTest, ReadsBothValues)
{
    write(kGood);
    Brix2::Brix2Settings settings;
    ASSERT_EQ(0, settings.load(mPath, ::getuid()));
    EXPECT_EQ(0x0f, settings.derivationBlock()[15]);
    EXPECT_EQ(0xFF, settings.userMemoryKey()[0]);
    EXPECT_EQ(0x00, settings.userMemoryKey()[15]);
}

TEST_F(SettingsFileTest, MissingFileIsTwoUnsafeFileIsThirteen)
{
    Brix2::Brix2Settings settings;
    EXPECT_EQ(ENOENT, settings.load(mPath, ::getuid()));

    struct Case
    {
        mode_t mode;
        uid_t owner;
    };
    for (const Case& c : {Case{0620, ::getuid()}, Case{0602, ::getuid()}, Case{0600, ::getuid() + 1}}) {
        write(kGood, c.mode);
        Brix2::Brix2Settings unsafe;
        EXPECT_EQ(EACCES, unsafe.load(mPath, c.owner)) << std::oct << c.mode;
    }
    write(kGood, 0644);
    Brix2::Brix2Settings readable;
    EXPECT_EQ(0, readable.load(mPath, ::getuid()));
}

TEST_F(SettingsFileTest, SymlinkIsUnsafe)
{
    write(kGood);
    const std::string link = (mDir / "link.conf").string();
    std::filesystem::create_symlink(mPath, link);
    Brix2::Brix2Settings settings;
    EXPECT_EQ(EACCES, settings.load(link, ::getuid()));
}

TEST_F(SettingsFileTest, MalformedValuesAreRefused)
{
    for (const char* text : {"DerivationBlock = 00\nUserMemoryKey = ffeeddccbbaa99887766554433221100\n",
                             "DerivationBlock = 000102030405060708090a0b0c0d0e0f\n",
                             "DerivationBlock = 000102030405060708090a0b0c0d0e0g\n"
                             "UserMemoryKey = ffeeddccbbaa99887766554433221100\n",
                             "garbage\n"}) {
        write(text);
        Brix2::Brix2Settings settings;
        EXPECT_EQ(EINVAL, settings.load(mPath, ::getuid())) << text;
    }
}

TEST(Aes128Test, Fips197Vector)
{
    // FIPS-197 appendix C.1.
    Brix2::Block key{}, plain{};
    for (int i = 0; i < 16; ++i) {
        key[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
        plain[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 0x11);
    }
    const Brix2::Block expected = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                   0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    EXPECT_EQ(expected, Brix2::aesEncrypt(key, plain));
    EXPECT_EQ(plain, Brix2::aesDecrypt(key, expected));
}

} // namespace
