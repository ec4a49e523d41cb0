#include "ArgParser.h"
#include "CertArgsExtractor.h"
#include "CredwrightApp.h"
#include "GenerateOptions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using namespace credwright;

struct RunResult {
    int status;
    std::string out, err;
};

RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "credwright");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = runCredwright(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

std::string redError(const std::string& text) {
    return "\033[31mError: " + text + "\n\033[0m";
}

class CommandLine : public ::testing::Test {
protected:
    // dir_ does not exist yet: it lies in a fresh scratch folder of its own.
    void SetUp() override {
        std::filesystem::create_directories(CREDWRIGHT_TEST_SCRATCH);
        std::string pattern = std::string(CREDWRIGHT_TEST_SCRATCH) + "/cli-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        scratch_ = pattern;
        dir_ = scratch_ / "out";
    }
    void TearDown() override {
        if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
    }
    std::filesystem::path scratch_;
    std::filesystem::path dir_;
};

TEST_F(CommandLine, BadCommandLinesPrintTheirErrorInRedWriteNothingAndFail) {
    const std::string out = dir_.string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "Invalid argument num."},
        {{"make"}, "Unknown command 'make'."},
        {{"--help"}, "Unknown command '--help'."},
        {{"help", "--out"}, "Unknown option '--out'."},
        {{"help", "extra"}, "Unknown option 'extra'."},
        {{"generate", "--out", out}, "Option '--n' is not optional."},
        {{"generate", "--out", out, "--n", "2", "--cn", "a,b,c"}, "Credential num is 2, but cn size is 3."},
        {{"generate", "--out", out, "--n", "1", "--name", "a,b"}, "Credential num is 1, but name size is 2."},
        {{"generate", "--n", "1", "--out"}, "Option '--out' must have value."},
        {{"generate", "--out", out, "--n", "1", "--bits", "--days", "5"}, "Option '--bits' must have value."},
        {{"generate", "--out", out, "--n", "1", "--n", "2"}, "Duplicate option 'n'."},
        {{"generate", "--out", out, "n", "1"}, "Invalid option 'n'."},
        {{"generate", "--out", out, "---n", "1"}, "Invalid option '---n'."},
        {{"generate", "--out", out, "--count", "1"}, "Invalid option '--count'."},
        {{"generate", "--out", out, "--n", "1", "--days", "0"}, "Days must be between 1 and 36500."},
        {{"generate", "--out", out, "--n", "1", "--days", "-3"}, "Days must be between 1 and 36500."},
        {{"generate", "--out", out, "--n", "1", "--days", "36501"}, "Days must be between 1 and 36500."},
        {{"generate", "--out", out, "--n", "1001"}, "Credential num must be at most 1000."},
        {{"generate", "--out", out, "--n", "4000000000"}, "Credential num must be at most 1000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = run(c.args);
        EXPECT_EQ(CREDWRIGHT_FAILED, r.status);
        EXPECT_EQ(redError(c.message), r.err);
        EXPECT_EQ("", r.out);
        EXPECT_FALSE(std::filesystem::exists(dir_));
    }
}

TEST_F(CommandLine, KeySizesOutsideOpenSslLimitsFailBeforeAnyFileIsWritten) {
    for (const auto& [bits, message] : std::vector<std::pair<std::string, std::string>>{
             {"1024", "Key size must be >= 2048."},
             {"16385", "Key size must be <= 16384."},
             {"2147483647", "Key size must be <= 16384."}}) {
        SCOPED_TRACE(bits);
        const RunResult r = run({"generate", "--out", dir_.string(), "--n", "1", "--bits", bits});
        EXPECT_EQ(CREDWRIGHT_FAILED, r.status);
        EXPECT_EQ(redError(message), r.err);
        EXPECT_NE(std::string::npos, r.out.find("Credentials Info"));
        EXPECT_FALSE(std::filesystem::exists(dir_));
    }
}

TEST(CredwrightHelp, PrintsCommandsAndOptionsInNameOrder) {
    const RunResult r = run({"help"});
    EXPECT_EQ("[generate]    [--bits] [--ca-cn] [--ca-name]\n"
              "              [--cn] [--days] <--n>\n"
              "              [--name] [--out]\n"
              "[help]   \n",
              r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(CREDWRIGHT_DONE, r.status);
}

TEST(CredwrightHelp, ThreeOptionsPerLineWithIndentFollowingTheCommandName) {
    ArgParser parser;
    parser.addCommand("ab", {{"a", {true, true}}, {"b", {false, false}}, {"c", {true, true}}, {"d", {true, true}}});
    std::ostringstream out;
    parser.showHelp(out);
    EXPECT_EQ("[ab]    [--a] <--b> [--c]\n        [--d]\n", out.str());
}

TEST(CredwrightArgParser, AddingACommandTwiceFails) {
    ArgParser parser;
    parser.addCommand("help", {});
    try {
        parser.addCommand("help", {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Failed to add command 'help'. its already exists.", e.what());
    }
}

ArgParser parsed(std::vector<std::string> args) {
    args.insert(args.begin(), {"credwright", "generate"});
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    ArgParser parser;
    parser.addCommand(CredentialCommands::GENERATE, GENERATE_COMMAND_OPTIONS);
    parser.parse(static_cast<int>(argv.size()), argv.data());
    return parser;
}

TEST(CredwrightArgParser, ValueIsTheNextArgumentUnlessThatIsADeclaredOption) {
    const ArgParser parser = parsed({"--n", "-5", "--cn", "--zz", "--name", "--n2"});
    EXPECT_EQ("-5", parser.extractOptionValue<std::string>("n", "?"));
    EXPECT_EQ("--zz", parser.extractOptionValue<std::string>("cn", "?"));
    EXPECT_EQ("--n2", parser.extractOptionValue<std::string>("name", "?"));
    EXPECT_FALSE(parser.contains("days"));
}

TEST(CredwrightArgParser, OptionPatternIsTheRegularExpressionAndHoldsForLongArguments) {
    const std::regex pattern(ArgParser::VALID_OPTION_PATTERN, std::regex::ECMAScript);
    for (const std::string& text : std::vector<std::string>{"", "-", "--", "---", "--n", "--n-", "-n", "--\n", "--\r", "--n\n", "--nx\r",
                                   "--\t", "-- ", "--n=1", std::string("--\0x", 4), "x--n", "--\xff\xfe"}) {
        EXPECT_EQ(std::regex_match(text, pattern), ArgParser::matchesOptionPattern(text)) << text;
    }
    // Arguments of 128 KiB, the most one argument may hold, starting "--": once a stack overflow
    // in std::regex.
    const std::string name = "--" + std::string(131000, 'v');
    const ArgParser parser = parsed({"--cn", name, "--n", "1"});
    EXPECT_EQ(name, parser.extractOptionValue<std::string>("cn", "?"));
    EXPECT_THROW(parsed({name}), std::runtime_error);
}

TEST(CredwrightArgParser, NumbersAreLeadingBaseTenDigitsElseTheDefault) {
    struct Case {
        const char* value;
        int asInt;
        long asLong;
        unsigned int asUnsigned;
    };
    const Case cases[] = {
        {"42", 42, 42, 42},
        {"  +7", 7, 7, 7},
        {"12abc", 12, 12, 12},
        {"0x10", 0, 0, 0},
        {"abc", -1, -1, 99},
        {"-5", -5, -5, 99},
        {"2147483648", -1, 2147483648L, 2147483648u},
        {"4294967296", -1, 4294967296L, 99},
        {"99999999999999999999", -1, -1, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ArgParser parser = parsed({"--n", c.value});
        EXPECT_EQ(c.asInt, parser.extractOptionValue<int>("n", -1));
        EXPECT_EQ(c.asLong, parser.extractOptionValue<long>("n", -1L));
        EXPECT_EQ(c.asUnsigned, parser.extractOptionValue<unsigned int>("n", 99u));
    }
    EXPECT_EQ(8, parsed({"--n", "1"}).extractOptionValue<int>("days", 8));
}

TEST(CredwrightArgsExtractor, DefaultsAndNumberedNamesFillWhatIsMissing) {
    const Args args = CertArgsExtractor::extract(parsed({"--n", "2", "--cn", "a", "--days", "soon"}));
    EXPECT_EQ(".", args.outDir.string());
    EXPECT_EQ(2048, args.bits);
    EXPECT_EQ(3650L * 86400, args.validSeconds);
    EXPECT_EQ("CA-CN", args.ca.cn);
    EXPECT_EQ("ca", args.ca.name);
    ASSERT_EQ(2u, args.certInfoVec.size());
    EXPECT_EQ("a", args.certInfoVec[0].cn);
    EXPECT_EQ("side-1", args.certInfoVec[0].name);
    EXPECT_EQ("SideCN-2", args.certInfoVec[1].cn);
    EXPECT_EQ("side-2", args.certInfoVec[1].name);

    const Args given = CertArgsExtractor::extract(parsed({"--n", "3", "--name", "x,,y,", "--cn", " p ,q", "--out",
                                                          "o", "--bits", "3072", "--days", "36500", "--ca-cn", "root",
                                                          "--ca-name", "r"}));
    EXPECT_EQ("o", given.outDir.string());
    EXPECT_EQ(3072, given.bits);
    EXPECT_EQ(36500L * 86400, given.validSeconds);
    EXPECT_EQ("root", given.ca.cn);
    EXPECT_EQ("r", given.ca.name);
    ASSERT_EQ(3u, given.certInfoVec.size());
    EXPECT_EQ(" p ", given.certInfoVec[0].cn);
    EXPECT_EQ("q", given.certInfoVec[1].cn);
    EXPECT_EQ("SideCN-3", given.certInfoVec[2].cn);
    EXPECT_EQ("x", given.certInfoVec[0].name);
    EXPECT_EQ("y", given.certInfoVec[1].name);
    EXPECT_EQ("side-3", given.certInfoVec[2].name);

    EXPECT_TRUE(CertArgsExtractor::extract(parsed({"--n", "-1"})).certInfoVec.empty());
}

}  // namespace
