/*
 * Runs IniOption against real files in a scratch directory: how text turns into typed values, how
 * setters merge with what is on disk, and what a file that cannot be read does. The constructor
 * reads the file at once, so a test that needs content writes it before building the object. A
 * second IniOption on the same path then shows what was saved rather than what the first one holds
 * in memory.
 */
#include "config/IniOption.h"
#include "config/SystemSetting.h"

#include "Config/ConfigFile.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestScratchDirectory.h"

namespace {

class IniOptionTest : public ::testing::Test {
protected:
    TestScratchDirectory scratch_{QUILOX_CONFIG_TEST_SCRATCH};
    // Built from scratch_, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    const std::string path_ = scratch_.file("client.ini");

    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next line of a test reads it.
    void write(const std::string& text) const { std::ofstream(path_) << text; }
    // Gives the raw file text without going through the INI parser, for checks on what is really
    // stored.
    std::string text() const {
        std::ifstream file(path_);
        std::ostringstream all;
        all << file.rdbuf();
        return all.str();
    }
};

TEST_F(IniOptionTest, ValuesAreReadByTheirRules) {
    // "Long" is a 1 and 63 zeros, 64 characters and so one past the limit of 63, though it is a
    // valid number. "Tail" starts as a number but ends in a letter.
    write("[XANT]\n"
          "Port = 1234\nWord = text\nYes = yes\nOn = ON\nOff = off\nZero = 0\nOdd = maybe\n"
          "Half = 0.5\nLong = 1" + std::string(63, '0') + "\nTail = 2.5x\n");
    IniOption option(path_);
    struct BoolCase {
        const char* key;
        bool fallback;
        bool expected;
    };
    // Where the text decides, the fallback is the opposite of the expected value, so a getter that
    // just returned its default would fail. "Odd" runs with both fallbacks because "maybe" matches
    // no rule and must give back either one. "ON" and "Off" share their first letter, so that
    // letter alone cannot settle them.
    for (const BoolCase& c : {BoolCase{"Yes", false, true}, BoolCase{"On", false, true}, BoolCase{"Off", true, false},
                              BoolCase{"Zero", true, false}, BoolCase{"Odd", true, true}, BoolCase{"Odd", false, false},
                              BoolCase{"Missing", true, true}}) {
        EXPECT_EQ(option.getBoolValue("XANT", c.key, c.fallback), c.expected) << c.key << " " << c.fallback;
    }
    EXPECT_EQ(option.getLongValue("XANT", "Port", 7), 1234);
    EXPECT_EQ(option.getLongValue("XANT", "Word", 7), 7);
    EXPECT_EQ(option.getStringValue("xant", "word", "none"), "text");  // keys in any case
    // 0.5 has an exact binary form, so comparing doubles for equality is reliable here.
    EXPECT_EQ(option.getDoubleValue("XANT", "Half", 9), 0.5);
    EXPECT_EQ(option.getDoubleValue("XANT", "Long", 9), 9) << "64 characters are too many";
    EXPECT_EQ(option.getDoubleValue("XANT", "Tail", 9), 9) << "not a number as a whole";

    const SystemSetting setting(std::make_shared<IniOption>(path_));
    EXPECT_EQ(setting.getLongValue("XANT", "Port", 0), 1234);
    EXPECT_EQ(setting.getStringValue("XANT", "Word", ""), "text");
    EXPECT_TRUE(setting.getBoolValue("XANT", "Yes", false));
}

TEST_F(IniOptionTest, SettersReadTheFileAgainAndSaveOneEntry) {
    write("[XANT]\nPraxPort = 999\n");
    IniOption option(path_);
    // Another writer's entry, written after the option was read, is kept.
    write("[XANT]\nPraxPort = 999\nCPUCore = 4\n");
    // The object loaded only PraxPort. Had the setter saved that older copy, CPUCore would vanish
    // from the file, which the check for 4 below would catch.
    ASSERT_TRUE(option.setLongValue("XANT", "PraxPort", 4500));
    ASSERT_TRUE(option.setStringValue("XANT", "VirtualIP", "10.1.0.0"));
    // The file has no such section yet, so setting the entry has to create it.
    ASSERT_TRUE(option.setDoubleValue("Other", "Ratio", 0.25));
    ASSERT_TRUE(option.setBoolValue("Other", "Flag", true));
    IniOption again(path_);
    EXPECT_EQ(again.getLongValue("XANT", "PraxPort", 0), 4500);
    EXPECT_EQ(again.getLongValue("XANT", "CPUCore", 0), 4);
    EXPECT_EQ(again.getStringValue("XANT", "VirtualIP", ""), "10.1.0.0");
    // Read as a string to see the exact text stored: 0.25 with six decimals.
    EXPECT_EQ(again.getStringValue("Other", "Ratio", ""), "0.250000");
    EXPECT_EQ(again.getStringValue("Other", "Flag", ""), "true");
    // Sorted, not in file order: "Other" was added after "XANT" but comes first.
    EXPECT_EQ(again.getAllSection(), (std::vector<std::string>{"Other", "XANT"}));
    EXPECT_EQ(again.underlyingObject()->getAllKeysInSection("XANT"),
              (std::vector<std::string>{"CPUCore", "PraxPort", "VirtualIP"}));

    ASSERT_TRUE(again.clearContents());
    IniOption cleared(path_);
    EXPECT_EQ(cleared.getLongValue("XANT", "PraxPort", 0), 0);
    EXPECT_TRUE(cleared.underlyingObject()->getAllKeysInSection("Other").empty());
    // Puts an entry back so that clearOptions has something to remove.
    ASSERT_TRUE(cleared.setLongValue("XANT", "PraxPort", 1000));
    ASSERT_TRUE(cleared.clearOptions());
    // Searches the file itself, which proves the entry is gone from disk and not just from memory.
    EXPECT_EQ(text().find("PraxPort"), std::string::npos);
}

TEST_F(IniOptionTest, AFileThatCannotBeReadGivesDefaultsAndTakesNoChange) {
    IniOption missing(scratch_.file("missing.ini"));
    EXPECT_FALSE(missing.readOptions());
    EXPECT_TRUE(missing.getAllSection().empty());
    EXPECT_EQ(missing.getLongValue("XANT", "PraxPort", 999), 999);

    const std::string folder = scratch_.file("folder.ini");
    // A directory exists under that name but cannot be read as a file, whatever rights the test
    // runs with.
    boost::filesystem::create_directory(folder);
    IniOption unreadable(folder);
    EXPECT_FALSE(unreadable.reload());
    EXPECT_TRUE(unreadable.getAllSection().empty());
    // A setter starts by reading the options again, so the failed read already makes it return
    // false.
    EXPECT_FALSE(unreadable.setLongValue("XANT", "PraxPort", 1));
    EXPECT_FALSE(unreadable.saveOptions());
    EXPECT_FALSE(unreadable.clearOptions());

    write("[XANT]\nPraxPort = 5\n");
    IniOption present(path_);
    EXPECT_TRUE(present.readOptions());
    boost::filesystem::remove(path_);
    EXPECT_FALSE(present.readOptions()) << "the read that failed counts, not the one before";
    // The 5 loaded earlier must not survive the failed read, so the default comes back.
    EXPECT_EQ(present.getLongValue("XANT", "PraxPort", 999), 999);
}

}  // namespace
