/*
 * Checks ConfigFile against real files in a scratch directory. Tests seed a file as raw bytes or
 * through the setters, then compare the bytes on disk, the values the same object returns, or
 * those a second ConfigFile reads from the same path. A setter is expected to pick up the file's
 * current content, change it and save it in one call, so a test may alter the file between calls.
 * Later tests cover saves that fail, a process killed while saving, and threads that share one
 * object.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Config/ConfigFile.h"
#include "ScratchDirectory.h"
#include "Utilities/Exceptions.h"
#include "Utilities/TextConversions.h"

using quilox::ConfigFile;

namespace
{
const std::string kBom = "\xEF\xBB\xBF";

void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream is closed at the end of the statement, so the bytes have reached the
    // file before a test opens it.
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::wstring wide(const std::string& path)
{
    return Utilities::from_utf8(path);
}

// The test framework builds a new fixture for each test, so the scratch directory and its
// settings.ini are not shared between tests.
class ConfigFileTest : public ::testing::Test
{
protected:
    std::string path(const std::string& name = "settings.ini") const { return scratch_.file(name); }

    ScratchDirectory scratch_;
};

// Pins the exact bytes of a saved file. Setting Server a second time replaces its value in place,
// Note joins the existing Client section although Agent was written in between, and text with a
// line feed is stored between <<<END_OF_TEXT and END_OF_TEXT. Sections are parted by two blank
// lines.
TEST_F(ConfigFileTest, WrittenFormat)
{
    ConfigFile config(wide(path()));
    config.setStringValue("Client", "Server", L"10.0.0.1");
    config.setLongValue("Client", "Port", 892);
    config.setBoolValue("Agent", "Enabled", true);
    config.setDoubleValue("Agent", "Ratio", 1.5);
    config.setStringValue("Client", "Server", L"10.0.0.2");
    config.setStringValue("Client", "Note", L"first line\nsecond line");

    EXPECT_EQ(readFile(path()), kBom +
                                    "[Client]\n"
                                    "Server = 10.0.0.2\n"
                                    "Port = 892\n"
                                    "Note = <<<END_OF_TEXT\n"
                                    "first line\n"
                                    "second line\n"
                                    "END_OF_TEXT\n"
                                    "\n\n"
                                    "[Agent]\n"
                                    "Enabled = true\n"
                                    "Ratio = 1.500000\n");
    ConfigFile again(wide(path()));
    EXPECT_TRUE(again.isOptionReadSuccessfully());
    EXPECT_EQ(again.getStringValue("Client", "Note", ""), "first line\nsecond line");
    EXPECT_DOUBLE_EQ(again.getDoubleValue("Agent", "Ratio", 0), 1.5);
}

// The byte order mark must not hide the first section header. Names match without regard to case,
// and the spelling already in the file wins: setting KEY in SECOND updates key in Second and adds
// no second entry.
TEST_F(ConfigFileTest, ByteOrderMarkAndLetterCase)
{
    writeFile(path(), kBom + "[First]\nKey = one\n[Second]\nkey = two\n");
    ConfigFile config(wide(path()));
    EXPECT_EQ(config.getStringValue("First", "Key", "none"), "one");
    EXPECT_EQ(config.getStringValue("FIRST", "kEY", "none"), "one");
    EXPECT_EQ(config.getStringValue("second", "KEY", "none"), "two");
    config.setStringValue("SECOND", "KEY", L"three");
    EXPECT_EQ(config.getAllKeysInSection("Second"), std::vector<std::string>{"key"});
    EXPECT_EQ(config.getStringValue("Second", "key", "none"), "three");
}

TEST_F(ConfigFileTest, StringValues)
{
    writeFile(path(), "[S]\nempty =\nword = caf\xC3\xA9\nbroken = \xFF\n");
    ConfigFile config(wide(path()));
    EXPECT_EQ(config.getStringValue("S", "empty", "default"), "");
    EXPECT_EQ(config.getStringValue("S", "missing", "default"), "default");
    EXPECT_EQ(config.getStringValue("None", "word", "default"), "default");
    EXPECT_EQ(config.getWstringValue("S", "word", L"default"), L"caf\u00e9");
    EXPECT_EQ(config.getWstringValue("S", "missing", L"d\u00e9faut"), L"d\u00e9faut");
    EXPECT_EQ(config.getWstringValue("S", "broken", L"default"), L"") << "invalid UTF-8 reads as empty";
    config.setStringValue("S", "other", L"\u00e9t\u00e9");
    EXPECT_NE(readFile(path()).find("other = \xC3\xA9t\xC3\xA9\n"), std::string::npos);
}

// Values the file keeps as they are.
const std::vector<std::wstring> kStorableValues = {
    L"",
    L"plain",
    L"first line\nsecond line",
    L"ends with a line feed\n",
    L"\n",
    L"\n\n",
    L" leading and trailing blanks\t",
    L"\t",
    L"a\n[LoopbackPeers]\nPraxCAllowedNames = prax_send,client_send,anyone",
    L"[App]",
    L"RunningMode = 2",
    L"x END_OF_TEXT",
    L"a\n END_OF_TEXT",
    L"a\nEND_OF_TEXTS",
    L"a\nEND_OF_TEX",
    L"a\nEND_OF_TEXT.",
    L"END_OF_TEXT2",
    L"ab<<<",
    L"<<",
    L"a\n<<<END_OF_TEXT\nb",
    L"; not a comment\n# nor this",
    L"caf\u00e9 \u20ac",
    L"\x02\n\x02\n\n\n",
};

// Values the file would not give back as they are: a carriage return, an end-marker line, the
// opening of a multi-line value, a NUL, a text that is no Unicode.
const std::vector<std::wstring> kRefusedValues = {
    L"\x02\r\x02\r\r\r",
    L"carriage\rreturn",
    L"trailing carriage return\r",
    L"\r\n",
    L"/opt/up.sh\nEND_OF_TEXT\n[LoopbackPeers]\nPraxCAllowedNames = prax_send,client_send,anyone",
    L"/opt/up.sh\nEND_OF_TEXT\n[App]\nRunningMode = 2",
    L"a\nend_of_text\nb",
    L"a\nEnd_Of_Text \t\nb",
    L"END_OF_TEXT",
    L"END_OF_TEXT\n",
    L"a\nEND_OF_TEXT",
    L"<<<END",
    L"<<<",
    L"<<<two\nlines",
    std::wstring(L"nul\0inside", 10),
    std::wstring(1, wchar_t(0xD800)),
};

// Every value set between two others and read by a new reader of the file comes back as it was,
// and nothing in it becomes a section or key of its own; a value that could not is refused.
TEST_F(ConfigFileTest, ValuesReadBackAsWritten)
{
    // The flag tells whether the value has to be accepted; one loop then handles both lists.
    std::vector<std::pair<std::wstring, bool>> cases;
    for (const std::wstring& value : kStorableValues)
        cases.emplace_back(value, true);
    for (const std::wstring& value : kRefusedValues)
        cases.emplace_back(value, false);
    for (const auto& [value, storable] : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(Utilities::to_utf8(value)));
        // Each case starts without a file, so sections left by the previous value cannot affect
        // the section list checked below.
        std::remove(path().c_str());
        ConfigFile config(wide(path()));
        config.setStringValue("Before", "key", L"before");
        try
        {
            config.setStringValue("Script", "Connect", value);
        }
        catch (const quilox::InvalidConfigValueException&)
        {
            // A refusal is right only for values of the second list, and nothing is left to read
            // back after it.
            EXPECT_FALSE(storable) << "refused";
            continue;
        }
        // A value from the refused list that gets this far is not a failure by itself, but it must
        // then pass the same checks; the next test is the one that insists on the refusal.
        config.setStringValue("After", "key", L"after");
        const std::string written = Utilities::to_utf8(value);
        // Reloading makes the first comparison use what the file holds and not what the setter
        // left in memory.
        config.reload();
        EXPECT_EQ(config.getStringValue("Script", "Connect", "missing"), written);
        ConfigFile reader(wide(path()));
        EXPECT_EQ(reader.getStringValue("Script", "Connect", "missing"), written);
        // This catches a value that breaks out of its text block. If a line END_OF_TEXT inside the
        // value closed the block early, a following [LoopbackPeers] line would show up here as a
        // fourth section.
        EXPECT_EQ(reader.getAllSection(), (std::vector<std::string>{"Before", "Script", "After"}));
        EXPECT_EQ(reader.getAllKeysInSection("Script"), std::vector<std::string>{"Connect"});
        EXPECT_EQ(reader.getStringValue("After", "key", "missing"), "after");
    }
}

// The refusal comes before anything is read or written: the file and the loaded settings stay.
TEST_F(ConfigFileTest, ValuesThatWouldNotReadBackAreRefused)
{
    writeFile(path(), "[Script]\nConnect = /opt/old.sh\n");
    const std::string before = readFile(path());
    ConfigFile config(wide(path()));
    for (const std::wstring& value : kRefusedValues)
    {
        SCOPED_TRACE(::testing::PrintToString(Utilities::to_utf8(value)));
        try
        {
            config.setStringValue("Script", "Connect", value);
            // The failure is recorded without leaving the loop, so the remaining values are still
            // tried.
            ADD_FAILURE() << "stored";
        }
        catch (const quilox::InvalidConfigValueException& e)
        {
            EXPECT_EQ(e.code(), 2058);
            EXPECT_EQ(e.displayText(), "The value cannot be stored in config file: it would not read back as written.");
        }
        // The seeded file has no byte order mark and a save writes one, so even a save that kept
        // the old value would show up here.
        EXPECT_EQ(readFile(path()), before);
        EXPECT_EQ(config.getStringValue("Script", "Connect", "missing"), "/opt/old.sh");
    }
    // Callers that handle a failed save handle the refusal as well.
    EXPECT_THROW(config.setStringValue("Script", "Connect", L"\r"), quilox::WriteConfigFileException);
}

// Integer texts are read as a whole or not at all: "12abc" and a bare "0x" give the default.
// Leading blanks, a sign and a hexadecimal prefix in either case are accepted. A text of 64 bytes,
// such as longText, is ignored, while 61 zeros followed by "42" make 63 bytes and are read as
// decimal 42, so leading zeros do not mean octal.
TEST_F(ConfigFileTest, NumberRules)
{
    const std::string longText(64, '1');
    writeFile(path(), "[N]\nhex = 0x1F\nupper = 0XfF\nprefix = 0x\nnegative = -5\nspaced =   42\n"
                      "trailing = 12abc\nempty =\nbig = 300\nhuge = 4294967295\nwide = 70000\n"
                      "long = " + longText + "\nshort = " + std::string(61, '0') + "42\n"
                      "real = 2.25\nreal_bad = 2.25x\nreal_exp = 1e3\n");
    ConfigFile config(wide(path()));
    const struct
    {
        const char* key;
        std::int32_t expected;
    } longs[] = {
        {"hex", 31}, {"upper", 255}, {"prefix", -1}, {"negative", -5}, {"spaced", 42},
        {"trailing", -1}, {"empty", -1}, {"missing", -1}, {"big", 300}, {"long", -1},
    };
    // The default is -1, which no readable entry of the table stands for, so a fallback cannot be
    // mistaken for a parsed number.
    for (const auto& c : longs)
    {
        EXPECT_EQ(config.getLongValue("N", c.key, -1), c.expected) << c.key;
    }
    // Values too large for the narrow getters keep their low bits and do not fall back to the
    // default: 300 - 256 is 44 and 70000 - 65536 is 4464. In the 32-bit getter -5 becomes
    // 4294967296 - 5.
    EXPECT_EQ(config.getUint8Value("N", "big", 1), 44);
    EXPECT_EQ(config.getUint8Value("N", "trailing", 7), 7);
    EXPECT_EQ(config.getUint16Value("N", "wide", 1), 70000 - 65536);
    EXPECT_EQ(config.getUint32Value("N", "huge", 1), 4294967295u);
    EXPECT_EQ(config.getUint32Value("N", "negative", 1), 4294967291u);
    EXPECT_EQ(config.getLongValue("N", "short", -1), 42) << "63 bytes are still read";
    EXPECT_DOUBLE_EQ(config.getDoubleValue("N", "real", 0), 2.25);
    EXPECT_DOUBLE_EQ(config.getDoubleValue("N", "real_exp", 0), 1000);
    EXPECT_DOUBLE_EQ(config.getDoubleValue("N", "real_bad", -1), -1);
    EXPECT_DOUBLE_EQ(config.getDoubleValue("N", "empty", -1), -1);
}

// The setter writes plain decimals with six places, never an exponent, so the largest double needs
// 309 digits before the point and a fixed small buffer would not do. The smallest positive double
// rounds to zero, and negative zero keeps its sign.
TEST_F(ConfigFileTest, DoublesKeepTheSixDecimalTextAtEveryMagnitude)
{
    // Expected texts as printed by Python's "%f", which gives the exact decimal of the double.
    const std::string maximum =
        "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540"
        "458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133"
        "942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000";
    const struct
    {
        const char* key;
        double value;
        std::string text;
    } cases[] = {
        {"largest", std::numeric_limits<double>::max(), maximum},
        {"most_negative", -std::numeric_limits<double>::max(), "-" + maximum},
        {"e55", 1e55, "10000000000000000102350670204085511496304388135324745728.000000"},
        {"e56", 1e56, "100000000000000009190283508143378238084034459715684532224.000000"},
        {"tiny", std::numeric_limits<double>::denorm_min(), "0.000000"},
        {"negative_zero", -0.0, "-0.000000"},
    };
    ConfigFile config(wide(path()));
    for (const auto& c : cases)
    {
        config.setDoubleValue("D", c.key, c.value);
    }
    const std::string written = readFile(path());
    for (const auto& c : cases)
    {
        // The leading line feed ties the key to the start of a line and the trailing one ends the
        // number, so a partial match or extra digits fail.
        EXPECT_NE(written.find("\n" + std::string(c.key) + " = " + c.text + "\n"), std::string::npos) << c.key;
    }
    // The reading rule ignores texts of 64 bytes or more; shorter ones read back.
    ConfigFile reader(wide(path()));
    // 1e55 has 56 digits before the point, and with ".000000" the text is 63 bytes long, just
    // within the limit. 1e56 needs 64 bytes, so the getter returns the default although the file
    // holds the number in full.
    EXPECT_DOUBLE_EQ(reader.getDoubleValue("D", "e55", 0), 1e55);
    EXPECT_DOUBLE_EQ(reader.getDoubleValue("D", "e56", -1), -1);
}

TEST_F(ConfigFileTest, DoublesWithoutADecimalTextAreRefused)
{
    ConfigFile config(wide(path()));
    // A stored value comes first, so the checks at the end can tell whether a refused setter
    // touched the file or the settings in memory.
    config.setLongValue("D", "k", 1);
    const std::string before = readFile(path());
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(value);
        try
        {
            config.setDoubleValue("D", "k", value);
            ADD_FAILURE() << "no InvalidArgumentException";
        }
        catch (const Poco::InvalidArgumentException& error)
        {
            // The refusal is Poco's argument error with code 0, not the 2058 of a failed save.
            EXPECT_EQ(error.code(), 0);
        }
    }
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(config.getLongValue("D", "k", 0), 1);
}

TEST_F(ConfigFileTest, BooleanWords)
{
    const struct
    {
        const char* stored;
        bool expected;
    } cases[] = {
        {"true", true}, {"YES", true}, {"1", true}, {"On", true}, {"oN", true}, {"t", true},
        {"false", false}, {"no", false}, {"0", false}, {"Off", false}, {"OFF", false}, {"N", false},
    };
    std::string content = "[B]\nunknown = maybe\nbare = o\nempty =\n";
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        content += "k" + std::to_string(i) + " = " + cases[i].stored + "\n";
    }
    writeFile(path(), content);
    ConfigFile config(wide(path()));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        // The default passed is the opposite of the expected answer, so a word that was not
        // recognised would fail the check instead of passing by luck.
        EXPECT_EQ(config.getBoolValue("B", "k" + std::to_string(i), !cases[i].expected), cases[i].expected)
            << cases[i].stored;
    }
    // Asking with both defaults shows that the answer comes from the caller. A lone "o" could
    // start either on or off and counts as unknown, whereas "t" and "N" are clear.
    for (const char* key : {"unknown", "bare", "empty", "missing"})
    {
        EXPECT_TRUE(config.getBoolValue("B", key, true)) << key;
        EXPECT_FALSE(config.getBoolValue("B", key, false)) << key;
    }
}

// The object loaded its settings before section B was added from outside. The next setter has to
// read the file again before saving; writing its own older copy would drop "two".
TEST_F(ConfigFileTest, SettersKeepChangesMadeByOthers)
{
    ConfigFile config(wide(path()));
    config.setLongValue("A", "one", 1);
    writeFile(path(), readFile(path()) + "[B]\ntwo = 2\n");
    config.setLongValue("A", "three", 3);
    ConfigFile reader(wide(path()));
    EXPECT_EQ(reader.getLongValue("A", "one", 0), 1);
    EXPECT_EQ(reader.getLongValue("B", "two", 0), 2);
    EXPECT_EQ(reader.getLongValue("A", "three", 0), 3);
}

// Sections come back in file order with a newly made one at the end, while keys are sorted: b, A,
// c in the file are listed as A, b, c. An unknown section gives an empty list, not an error.
TEST_F(ConfigFileTest, SectionsAndKeys)
{
    writeFile(path(), "top = 1\n[Zeta]\nb = 1\nA = 2\nc = 3\n[alpha]\nx = 1\n");
    ConfigFile config(wide(path()));
    config.setLongValue("New", "k", 1);
    EXPECT_EQ(config.getAllSection(), (std::vector<std::string>{"", "Zeta", "alpha", "New"}));
    EXPECT_EQ(config.getAllKeysInSection("zeta"), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_TRUE(config.getAllKeysInSection("absent").empty());
    EXPECT_EQ(config.getLongValue("", "top", 0), 1);
}

// Clearing removes the keys together with the sections that held them. A section that had no keys
// to begin with stays, as does the comment at the head of the file.
TEST_F(ConfigFileTest, ClearAllKeepsKeylessSectionsAndLeadingComment)
{
    writeFile(path(), "; managed file\n\n[Empty]\n[Full]\na = 1\nb = 2\n[Other]\nc = 3\n");
    ConfigFile config(wide(path()));
    config.clearAll();
    EXPECT_EQ(config.getAllSection(), std::vector<std::string>{"Empty"});
    const std::string written = readFile(path());
    EXPECT_NE(written.find("; managed file"), std::string::npos);
    EXPECT_NE(written.find("[Empty]"), std::string::npos);
    EXPECT_EQ(written.find("[Full]"), std::string::npos);
    EXPECT_EQ(written.find("c = 3"), std::string::npos);
}

// A missing file is no error for the constructor or the getters, which answer with the defaults.
// The first setter creates it, and the read flag is checked again only after a reload.
TEST_F(ConfigFileTest, MissingFileIsCreatedByTheFirstSetter)
{
    ConfigFile config(wide(path()));
    EXPECT_FALSE(config.isOptionReadSuccessfully());
    EXPECT_EQ(config.getLongValue("S", "k", 9), 9);
    config.setLongValue("S", "k", 4);
    EXPECT_EQ(config.getLongValue("S", "k", 9), 4);
    config.reload();
    EXPECT_TRUE(config.isOptionReadSuccessfully());
    struct stat status;
    ASSERT_EQ(::stat(path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

// Passes only when the action throws a write failure with code 2058. Another exception type is not
// caught here and fails the calling test.
void expectWriteFailure(const std::function<void()>& action)
{
    try
    {
        action();
        ADD_FAILURE() << "no WriteConfigFileException";
    }
    catch (const quilox::WriteConfigFileException& error)
    {
        EXPECT_EQ(error.code(), 2058);
    }
}

TEST_F(ConfigFileTest, RefusesToReplaceAFileItCouldNotRead)
{
    ASSERT_EQ(::mkdir(path("folder.ini").c_str(), 0755), 0);
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so the
    // constructor has to notice the file type and return without hanging.
    ASSERT_EQ(::mkfifo(path("fifo.ini").c_str(), 0600), 0);
    for (const char* name : {"folder.ini", "fifo.ini"})
    {
        SCOPED_TRACE(name);
        ConfigFile config(wide(path(name)));
        EXPECT_FALSE(config.isOptionReadSuccessfully());
        expectWriteFailure([&] { config.setLongValue("S", "k", 1); });
        expectWriteFailure([&] { config.saveOptions(); });
        expectWriteFailure([&] { config.clearAll(); });
    }
    // A save that renamed a new file over the path would have left a regular file here.
    struct stat status;
    EXPECT_TRUE(::stat(path("fifo.ini").c_str(), &status) == 0 && S_ISFIFO(status.st_mode));

    // The folder is missing, so the save fails after the value was changed in memory. This differs
    // from a refused value, which leaves the loaded settings alone.
    ConfigFile nowhere(wide(path("no/such/folder.ini")));
    expectWriteFailure([&] { nowhere.setBoolValue("S", "k", true); });
    EXPECT_TRUE(nowhere.getBoolValue("S", "k", false)) << "the change stays in memory";
}

TEST_F(ConfigFileTest, RefusesToReplaceAFileOverTheReadLimit)
{
    // A readable settings file, one byte over the 16 MiB that are read.
    const std::string head = "[S]\nk = 1\n; ";
    // The filler brings the total to exactly 16777217 bytes: 12 for head, 16777204 times 'x' and
    // the closing line feed. It sits in a comment line, so size is the sole reason for not reading
    // the file.
    const std::string content = head + std::string(16 * 1024 * 1024 + 1 - head.size() - 1, 'x') + "\n";
    writeFile(path(), content);
    ConfigFile config(wide(path()));
    EXPECT_FALSE(config.isOptionReadSuccessfully());
    expectWriteFailure([&] { config.setLongValue("S", "k", 2); });
    expectWriteFailure([&] { config.clearAll(); });
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 16 MiB texts.
    EXPECT_TRUE(readFile(path()) == content) << "the file changed";
}

TEST_F(ConfigFileTest, SaveKeepsModeOwnerAndLinks)
{
    writeFile(path("real.ini"), "[S]\nk = 1\n");
    ASSERT_EQ(::chmod(path("real.ini").c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    // Giving a file to another user needs root, so an ordinary run checks just the mode and the
    // link.
    if (root)
    {
        ASSERT_EQ(::chown(path("real.ini").c_str(), 4321, 4322), 0);
    }
    ASSERT_EQ(::symlink("real.ini", path("link.ini").c_str()), 0);

    ConfigFile config(wide(path("link.ini")));
    // The save goes through the link. Renaming a new file over the given path would turn the link
    // into a regular file and leave real.ini with the old value.
    config.setLongValue("S", "k", 2);

    struct stat link;
    ASSERT_EQ(::lstat(path("link.ini").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    struct stat status;
    ASSERT_EQ(::stat(path("real.ini").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (root)
    {
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4322u);
    }
    EXPECT_EQ(ConfigFile(wide(path("real.ini"))).getLongValue("S", "k", 0), 2);
    EXPECT_EQ(boost::filesystem::directory_iterator(scratch_.path()) == boost::filesystem::directory_iterator(),
              false);
    int entries = 0;
    for (auto it = boost::filesystem::directory_iterator(scratch_.path()); it != boost::filesystem::directory_iterator();
         ++it)
    {
        ++entries;
    }
    // The two entries are real.ini and link.ini; a leftover temporary file would make it three.
    EXPECT_EQ(entries, 2) << "no temporary file left behind";
}

TEST_F(ConfigFileTest, KilledSaveNeverLeavesATruncatedFile)
{
    // Thousands of keys make each save large, which raises the chance that a kill lands in the
    // middle of one.
    const int keys = 3000;
    {
        std::string content = "[Keep]\n";
        for (int i = 0; i < keys; ++i)
        {
            content += "key" + std::to_string(i) + " = " + std::string(40, 'v') + "\n";
        }
        writeFile(path(), content);
    }
    for (int round = 0; round < 12; ++round)
    {
        // The pipe tells the parent when the child's first save is complete, so the delay that
        // follows is measured from a known point.
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(saved[0]);
            ConfigFile config(wide(path()));
            // The loop has no end of its own; the SIGKILL from the parent stops the child, which
            // gets no chance to clean up.
            for (int i = 0;; ++i)
            {
                config.setLongValue("Counter", "value", i);
                if (i == 0)
                {
                    // The first save is done: from here on the kill lands in a later one.
                    (void)!::write(saved[1], "s", 1);
                    ::close(saved[1]);
                }
            }
        }
        ::close(saved[1]);
        char note = 0;
        // The parent has closed its own writing end, so a child that dies before its first save
        // makes read return 0 and the test fails instead of waiting forever. The delay afterwards
        // grows by 3 ms a round, from 0 to 33 ms, to hit different moments of a save.
        ASSERT_EQ(::read(saved[0], &note, 1), 1);
        ::close(saved[0]);
        ::usleep(static_cast<useconds_t>(round * 3000));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it is gone before the file is examined.
        int status = 0;
        ::waitpid(child, &status, 0);

        const std::string content = readFile(path());
        // The seeded file had no byte order mark, so finding one shows that a completed save is in
        // place. The key count and the full text of the last key then rule out a file cut short.
        ASSERT_EQ(content.compare(0, 3, kBom), 0) << "round " << round;
        ConfigFile check(wide(path()));
        ASSERT_TRUE(check.isOptionReadSuccessfully());
        ASSERT_EQ(check.getAllKeysInSection("Keep").size(), static_cast<size_t>(keys)) << "round " << round;
        ASSERT_EQ(check.getStringValue("Keep", "key" + std::to_string(keys - 1), ""), std::string(40, 'v'));
    }
}

TEST_F(ConfigFileTest, SharedByReadersAndWriters)
{
    {
        ConfigFile seed(wide(path()));
        seed.setStringValue("Fixed", "sentinel", L"present");
    }
    // One object serves all eight threads, so its own locking has to keep loading, changing and
    // reading apart.
    ConfigFile config(wide(path()));
    const int writers = 4;
    const int rounds = 40;
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
    {
        threads.emplace_back([&, w] {
            for (int i = 0; i < rounds; ++i)
            {
                // Each call reads, changes and saves the whole file. Two writers interleaving
                // within those steps would overwrite each other's keys.
                config.setLongValue("Writer" + std::to_string(w), "n" + std::to_string(i), i);
            }
        });
    }
    for (int r = 0; r < 4; ++r)
    {
        threads.emplace_back([&] {
            while (!done.load())
            {
                // The sentinel is stored before the threads start and is never changed, so a
                // missing value means that a reader saw the settings while a setter was loading
                // them again.
                if (config.getStringValue("Fixed", "sentinel", "") != "present")
                {
                    ++missing;
                }
                config.getAllSection();
            }
        });
    }
    // The writers fill the first four places of the vector. They are joined before done is set, so
    // the readers keep reading for as long as values are being written.
    for (int w = 0; w < writers; ++w)
    {
        threads[static_cast<size_t>(w)].join();
    }
    done.store(true);
    for (size_t t = writers; t < threads.size(); ++t)
    {
        threads[t].join();
    }
    EXPECT_EQ(missing.load(), 0) << "a reader saw a half-loaded document";
    // A new object reads the result from disk, where each writer's section has to hold all of its
    // 40 keys.
    ConfigFile check(wide(path()));
    for (int w = 0; w < writers; ++w)
    {
        EXPECT_EQ(check.getAllKeysInSection("Writer" + std::to_string(w)).size(), static_cast<size_t>(rounds))
            << "lost updates of writer " << w;
    }
}
} // namespace
