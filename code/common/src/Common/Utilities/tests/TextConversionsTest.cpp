/*
 * Checks two kinds of conversion between narrow and wide strings: UTF-8, which answers malformed
 * input with an empty string, and a bytewise kind that pairs one byte with one wide character.
 * Valid UTF-8 pairs are run in both directions, while malformed samples go through the direction
 * that has to reject them.
 */
#include "Utilities/TextConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Utilities;

TEST(Utf8, EncodesAndDecodesValidText)
{
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // Several pairs sit where the encoded length changes: U+007F takes one byte, U+0080 two,
    // U+0800 three and U+10000 four.
    const std::vector<Case> cases = {
        {L"", ""},
        {L"abc", "abc"},
        {std::wstring(1, L'\0'), std::string(1, '\0')},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u007F\u0080", "\x7F\xC2\x80"},
        {L"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {L"\uFEFFx", "\xEF\xBB\xBFx"},  // a byte-order mark is an ordinary character
        {L"\uFFFF", "\xEF\xBF\xBF"},
        {L"\U00010000", "\xF0\x90\x80\x80"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {L"\u20AC1", "\xE2\x82\xAC" "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(to_utf8(c.wide), c.utf8);
        EXPECT_EQ(from_utf8(c.utf8), c.wide);
    }
}

TEST(Utf8, InvalidInputGivesEmptyResult)
{
    // A valid start does not rescue the text: "ab\xFF" gives nothing, not "ab".
    const std::vector<std::string> badUtf8 = {
        "\xFF",
        "ab\xFF",
        "\xC3",               // truncated
        "\xE2\x82",           // truncated
        "\x80",               // lone continuation byte
        "\xC3\x28",           // bad continuation
        "\xC0\xAF",           // overlong
        "\xE0\x80\xAF",       // overlong
        "\xF0\x80\x80\xAF",   // overlong
        "\xED\xA0\x80",       // surrogate
        "\xF4\x90\x80\x80",   // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
    };
    for (const auto& text : badUtf8) {
        SCOPED_TRACE(text);
        EXPECT_EQ(from_utf8(text), L"");
    }
    // 0x110000 is one past the last code point and 0xD800 is a surrogate; neither has a UTF-8
    // form.
    const std::vector<std::wstring> badWide = {
        std::wstring(1, static_cast<wchar_t>(0x110000)),
        std::wstring(L"a") + static_cast<wchar_t>(0xD800),
        std::wstring(1, static_cast<wchar_t>(-1)),
    };
    for (const auto& text : badWide)
        EXPECT_EQ(to_utf8(text), "");
}

TEST(NarrowWide, ByteForByteConversions)
{
    EXPECT_EQ(to_tstring("abc"), L"abc");
    EXPECT_EQ(to_tstring(""), L"");
    // The byte must be widened as unsigned; sign extension would turn 0xE9 into 0xFFFFFFE9.
    EXPECT_EQ(to_tstring("\xE9"), std::wstring(1, static_cast<wchar_t>(0xE9)));
    EXPECT_EQ(to_string(L"abc"), "abc");
    // Narrowing keeps the low byte, so 0x1E9 becomes 0xE9.
    EXPECT_EQ(to_string(std::wstring(1, static_cast<wchar_t>(0x1E9))), "\xE9");
    EXPECT_EQ(to_string(to_tstring("\x01\x7F\x80\xFF")), "\x01\x7F\x80\xFF");
    EXPECT_EQ(to_string(std::string("x\0y", 3)), std::string("x\0y", 3));
}
