/*
 * Exercises small helpers for random numbers in a range, duplicate detection, and splitting and
 * joining strings. Most of the tests feed in literal inputs and compare exact results, while the
 * random helper is judged by limits and by counts over many draws. The cases concentrate on edges:
 * empty input, one-value ranges, type limits and text that does not convert.
 */
#include "Utilities/HasDuplicates.h"
#include "Utilities/RandomRange.h"
#include "Utilities/StringUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

TEST(UniformRandomInRange, StaysInsideClosedRange)
{
    EXPECT_EQ(qcl::uniformRandomInRange(5, 5), 5);
    // A range ending at the type's maximum, where computing the end plus one would wrap to zero.
    EXPECT_EQ(qcl::uniformRandomInRange<uint32_t>(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);

    std::map<int, int> seen;
    for (int i = 0; i < 3000; ++i)
        ++seen[qcl::uniformRandomInRange(-1, 1)];
    // Exactly three distinct values in 3000 draws means that both ends and the middle were hit.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [value, count] : seen) {
        EXPECT_GE(value, -1);
        EXPECT_LE(value, 1);
        EXPECT_GT(count, 800) << value;  // 1000 expected; bounds are far beyond chance
        EXPECT_LT(count, 1200) << value;
    }

    bool zero = false, one = false;
    // Stops once both values were seen; 200 equal draws in a row are practically impossible with a
    // fair source.
    for (int i = 0; i < 200 && !(zero && one); ++i)
        (qcl::uniformRandomInRange<uint32_t>(0, 1) ? one : zero) = true;
    EXPECT_TRUE(zero && one);

    bool high = false;
    // Covers the full 32-bit span, whose size of 2^32 does not fit in uint32_t itself. About half
    // of the draws should land in the upper half.
    for (int i = 0; i < 64 && !high; ++i)
        high = qcl::uniformRandomInRange<uint32_t>(0, std::numeric_limits<uint32_t>::max()) > 0x80000000u;
    EXPECT_TRUE(high);

    EXPECT_THROW(qcl::uniformRandomInRange(2, 1), std::invalid_argument);
}

TEST(HasDuplicates, ExactComparison)
{
    struct Case {
        std::vector<std::string> list;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{"a"}, false},
        {{"a", "b", "a"}, true},
        {{"Zone", "zone"}, false},
        {{"", ""}, true},
        {{"c", "b", "a"}, false},
    };
    for (const auto& c : cases) {
        // Compared afterwards to show that the check leaves the caller's list in its original
        // order.
        const auto before = c.list;
        EXPECT_EQ(qcl::hasDuplicates(c.list), c.expected);
        EXPECT_EQ(c.list, before);
    }
}

TEST(StringUtilsSplit, DropsEmptyPiecesAndTrimsOnRequest)
{
    struct Case {
        std::string input;
        bool trim;
        std::vector<std::string> pieces;
    };
    // Trimming comes before empty pieces are dropped: " , \v\f,x" gives just "x" when trimmed, but
    // " , ,x" untrimmed keeps its two blanks as pieces.
    const std::vector<Case> cases = {
        {"a,,b,", false, {"a", "b"}},
        {"", false, {}},
        {",,,", true, {}},
        {" a , b\t,\r\nc ", true, {"a", "b", "c"}},
        {" a , b\t,\r\nc ", false, {" a ", " b\t", "\r\nc "}},
        {" , \v\f,x", true, {"x"}},
        {" , ,x", false, {" ", " ", "x"}},
        {"x y,z", true, {"x y", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(StringUtils::split<std::string>(c.input, ',', c.trim), c.pieces);
    }
}

TEST(StringUtilsSplit, ConvertsNumbersOrReportsTheFailure)
{
    EXPECT_EQ(StringUtils::split<int>("1, -2 ,30", ',', true), (std::vector<int>{1, -2, 30}));
    EXPECT_EQ(StringUtils::split<uint16_t>("80;443", ';', false), (std::vector<uint16_t>{80, 443}));
    // Covers no digits, trailing text, one above the uint16_t maximum of 65535, a negative value
    // for an unsigned type, and two numbers in one piece.
    for (const std::string bad : {"x", "12a", "65536", "-1", "1 2"}) {
        SCOPED_TRACE(bad);
        try {
            StringUtils::split<uint16_t>(bad, ',', true);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // rfind with position 0 can match only at the start, so this is a prefix test; the
            // rest of the message is left open.
            EXPECT_EQ(std::string(e.what()).rfind("Conversion failed: ", 0), 0u) << e.what();
        }
    }
}

TEST(StringUtilsJoin, SeparatorBetweenElements)
{
    const auto decimal = [](uint16_t port) { return std::to_string(port); };
    EXPECT_EQ(StringUtils::join(std::vector<uint16_t>{80, 443}, decimal, ','), "80,443");
    EXPECT_EQ(StringUtils::join(std::vector<uint16_t>{8080}, decimal, ','), "8080");
    EXPECT_EQ(StringUtils::join(std::vector<uint16_t>{}, decimal, ','), "");
    const auto same = [](const std::string& s) { return s; };
    // Empty elements are kept, unlike in split: three elements give two separators, one on each
    // side of "a".
    EXPECT_EQ(StringUtils::join(std::vector<std::string>{"", "a", ""}, same, '|'), "|a|");
}
