/*
 * Pins down the behaviour of the Binary byte string: construction, copying and moving, hex text,
 * slices, comparison, combination and resizing. Most tests are tables that compare toHexString()
 * with the expected digits, so they lean on the hex conversion, which has tests of its own.
 * Operations that throw must leave the old content in place.
 */
#include "Utilities/Binary.h"
#include "Utilities/NonCopyable.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

using Utilities::Binary;

namespace {

Binary hex(const std::string& text) { return Binary(text); }

} // namespace

TEST(BinaryConstruction, SetAlignsSourceInsideTotalSize)
{
    const unsigned char src[] = {1, 2, 3};
    struct Case {
        unsigned int size;
        bool leftAlign;
        std::string expected;
    };
    // The total size pads with zero bytes on the side away from the source; 0 stands for the
    // source's own length.
    const std::vector<Case> cases = {
        {8, false, "0000000000010203"},
        {8, true, "0102030000000000"},
        {0, true, "010203"},
        {0, false, "010203"},
        {3, false, "010203"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Binary fromCtor(src, 3, c.size, c.leftAlign);
        EXPECT_EQ(fromCtor.toHexString(), c.expected);
        // Starts with seven bytes of 0x55, so old content showing through in the padding would be
        // noticed.
        Binary viaSet(7, 0x55);
        viaSet.set(src, 3, c.size, c.leftAlign);
        EXPECT_EQ(viaSet.toHexString(), c.expected);
    }
}

TEST(BinaryConstruction, SetBelowSourceLengthThrowsAndKeepsContent)
{
    const unsigned char src[] = {1, 2, 3};
    // Three bytes do not fit a total of two; the call must throw, not cut the source.
    EXPECT_THROW(Binary(src, 3, 2), Poco::InvalidArgumentException);
    Binary b = hex("AABB");
    try {
        b.set(src, 3, 2, true);
        FAIL() << "no exception";
    } catch (const Poco::InvalidArgumentException& e) {
        EXPECT_EQ(e.code(), 0);
        EXPECT_EQ(e.message(), "");
    }
    EXPECT_EQ(b.toHexString(), "AABB");
}

// The source points into the object's own buffer, so it must be copied before that buffer is
// cleared or released. The first call takes 02 03 and pads on the left to four bytes; the second
// takes the last two bytes of that result.
TEST(BinaryConstruction, SetFromOwnBytes)
{
    Binary b = hex("01020304");
    b.set(b.data() + 1, 2, 4, false);
    EXPECT_EQ(b.toHexString(), "00000203");
    b.set(b.data() + 2, 2, 0, true);
    EXPECT_EQ(b.toHexString(), "0203");
}

TEST(BinaryConstruction, FillAndRandom)
{
    // The cast picks the form that fills with a byte value; a length alone gives random content
    // instead.
    EXPECT_EQ(Binary(4u, static_cast<unsigned char>(0x7E)).toHexString(), "7E7E7E7E");
    EXPECT_EQ(Binary(0u).length(), 0u);
    EXPECT_EQ(Binary(0u).toHexString(), "");
    Binary a(16u), b(16u);
    EXPECT_EQ(a.length(), 16u);
    // Two independent draws of 16 bytes are equal with a chance of 1 in 2^128, so this does not
    // fail by accident.
    EXPECT_NE(a, b);
}

TEST(BinaryConstruction, OneArgumentConstructorsAreExplicit)
{
    EXPECT_FALSE((std::is_convertible<std::string, Binary>::value));
    EXPECT_FALSE((std::is_convertible<unsigned int, Binary>::value));
    EXPECT_FALSE((std::is_convertible<const char*, Binary>::value));
    // A bare character pointer is refused even in an explicit construction; text has to come as a
    // std::string or with its length.
    EXPECT_FALSE((std::is_constructible<Binary, const char*>::value));
    EXPECT_FALSE((std::is_constructible<Binary, char*>::value));
    EXPECT_FALSE((std::is_copy_constructible<Utilities::NonCopyable>::value));
    EXPECT_FALSE((std::is_copy_assignable<Utilities::NonCopyable>::value));
}

TEST(BinaryCopyMove, CopiesAreIndependentAndMovesEmptyTheSource)
{
    Binary a = hex("0102");
    Binary copy(a);
    copy[0] = 0xFF;
    EXPECT_EQ(a.toHexString(), "0102");
    copy = a;
    EXPECT_EQ(copy, a);

    Binary moved(std::move(copy));
    EXPECT_EQ(moved.toHexString(), "0102");
    // The state after a move is part of the contract here: length 0 and a null data pointer.
    EXPECT_EQ(copy.length(), 0u);
    EXPECT_EQ(copy.data(), nullptr);

    Binary target = hex("AA");
    target = std::move(moved);
    EXPECT_EQ(target.toHexString(), "0102");
    EXPECT_EQ(moved.length(), 0u);

    // The alias turns both assignments below into self-assignments. A self-move must keep the
    // content, although a move from another object empties its source.
    Binary& self = target;
    target = self;
    EXPECT_EQ(target.toHexString(), "0102");
    target = std::move(self);
    EXPECT_EQ(target.toHexString(), "0102");
}

TEST(BinaryHex, ParsesLikeStrtolPairByPair)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Each pair is read on its own, so a sign or blank uses up one of its two characters: "-1" is
    // minus one, whose low 8 bits are FF.
    const std::vector<Case> cases = {
        {"0aFf", "0AFF"},
        {"", ""},
        {"00", "00"},
        {" f", "0F"},   // leading white space
        {"+7", "07"},   // sign
        {"-1", "FF"},   // negative: low 8 bits
        {"5z", "05"},   // reading stops at a non-digit
        {"0x", "00"},   // prefix without digits reads the 0
        {"7f80", "7F80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Binary(c.text).toHexString(), c.expected);
        // The form with pointer and length must agree with the string form.
        EXPECT_EQ(Binary(c.text.data(), static_cast<unsigned int>(c.text.size())).toHexString(),
                  c.expected);
    }
}

TEST(BinaryHex, RejectsOddLengthAndUnreadablePairsKeepingContent)
{
    // These have an odd length or a pair without a readable digit. "00zz" fails only at its second
    // pair, so the bytes already parsed must not reach the object. The last text needs its
    // explicit length to hold the zero characters.
    const std::vector<std::string> texts = {"abc", "zz", "0", "00zz", "  ", "-g",
                                            std::string("a\0\0b", 4)};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Binary{text}, Poco::InvalidArgumentException);
        Binary b = hex("1234");
        EXPECT_THROW(b.fromHexString(text), Poco::InvalidArgumentException);
        EXPECT_EQ(b.toHexString(), "1234");
    }
}

TEST(BinaryHex, PrintsWithOptionalSeparator)
{
    const Binary b = hex("0AFF");
    // The separator stands only between bytes, so a single byte has none, and the zero character
    // means no separator.
    EXPECT_EQ(b.toHexString(':'), "0A:FF");
    EXPECT_EQ(b.toHexString(0), "0AFF");
    EXPECT_EQ(hex("0A").toHexString(':'), "0A");
    EXPECT_EQ(Binary().toHexString(':'), "");
}

TEST(BinarySlices, NeverFail)
{
    const Binary b = hex("010203");
    struct Case {
        const char* what;
        Binary result;
        std::string expected;
    };
    // left() and right() cut an excessive count down to the length, but mid() gives nothing unless
    // the whole range fits. In mid(1,max) the 32-bit sum of offset and count wraps to 0, so a
    // bounds check built on that sum would wrongly accept it.
    const std::vector<Case> cases = {
        {"left(5)", b.left(5), "010203"},
        {"left(3)", b.left(3), "010203"},
        {"left(2)", b.left(2), "0102"},
        {"left(0)", b.left(0), ""},
        {"right(7)", b.right(7), "010203"},
        {"right(1)", b.right(1), "03"},
        {"right(0)", b.right(0), ""},
        {"mid(1,2)", b.mid(1, 2), "0203"},
        {"mid(0,3)", b.mid(0, 3), "010203"},
        {"mid(2,2)", b.mid(2, 2), ""},
        {"mid(3,0)", b.mid(3, 0), ""},
        {"mid(1,max)", b.mid(1, 0xFFFFFFFFu), ""},
        {"mid(max,1)", b.mid(0xFFFFFFFFu, 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.toHexString(), c.expected);
    }
}

TEST(BinaryCompare, EqualityNeedsSameLengthAndBytes)
{
    EXPECT_NE(hex("0102"), hex("010203"));
    EXPECT_NE(hex("0102"), hex("0103"));
    EXPECT_EQ(hex("0102"), hex("0102"));
    EXPECT_EQ(Binary(), hex(""));
    EXPECT_FALSE(Binary() != Binary());
}

TEST(BinaryCombine, ConcatenationAndBytewiseOperations)
{
    struct Case {
        std::string a, b;
        std::string andExpected, orExpected, xorExpected;
    };
    // The result has the longer operand's length, with the shorter one extended by zero bytes on
    // the right: F00F and FF combine as F00F and FF00, giving F000, FF0F and 0F0F.
    const std::vector<Case> cases = {
        {"F00F", "FF", "F000", "FF0F", "0F0F"},
        {"FF", "F00F", "F000", "FF0F", "0F0F"},
        {"F00F", "0FF0", "0000", "FFFF", "FFFF"},
        {"", "1234", "0000", "1234", "1234"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " op " + c.b);
        const Binary a = hex(c.a), b = hex(c.b);
        EXPECT_EQ((a & b).toHexString(), c.andExpected);
        EXPECT_EQ((a | b).toHexString(), c.orExpected);
        EXPECT_EQ((a ^ b).toHexString(), c.xorExpected);

        // The assigning forms must agree with the binary operators, also when the left side is
        // empty and has to grow.
        Binary x = a;
        x &= b;
        EXPECT_EQ(x, a & b);
        x = a;
        x |= b;
        EXPECT_EQ(x, a | b);
        x = a;
        x ^= b;
        EXPECT_EQ(x, a ^ b);

        EXPECT_EQ((a + b).toHexString(), Binary(c.a + c.b).toHexString());
        x = a;
        x += b;
        EXPECT_EQ(x, a + b);
    }
    Binary self = hex("0102");
    const Binary& alias = self;
    // The operand is the object itself, so its bytes must still be readable while the result grows
    // to twice the length.
    self += alias;
    EXPECT_EQ(self.toHexString(), "01020102");
    self ^= alias;
    EXPECT_EQ(self.toHexString(), "00000000");
}

TEST(BinaryResize, FillForms)
{
    struct Case {
        unsigned int size;
        bool keep;
        std::string expected;
    };
    // With keep, the leading bytes stay and only added ones get the fill value; without it every
    // byte is overwritten, even at an unchanged length.
    const std::vector<Case> cases = {
        {5, true, "010203AAAA"},
        {2, true, "0102"},
        {3, true, "010203"},
        {2, false, "AAAA"},
        {3, false, "AAAAAA"},
        {0, true, ""},
        {0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Binary b = hex("010203");
        b.resize(c.size, 0xAA, c.keep);
        EXPECT_EQ(b.toHexString(), c.expected);
    }
    Binary empty;
    empty.resize(2, 0x11, true);
    EXPECT_EQ(empty.toHexString(), "1111");
}

TEST(BinaryResize, RandomForms)
{
    Binary b = hex("010203");
    // Keeping the content at the same or a smaller length must leave the remaining bytes
    // unchanged; only growth adds random ones.
    b.resize(3, true);
    EXPECT_EQ(b.toHexString(), "010203");
    b.resize(2, true);
    EXPECT_EQ(b.toHexString(), "0102");
    b.resize(34, true);
    ASSERT_EQ(b.length(), 34u);
    EXPECT_EQ(b.left(2).toHexString(), "0102");
    // Of the 34 bytes two are kept and 32 are new; all zeros would mean that the added part was
    // never filled.
    EXPECT_NE(b.right(32), Binary(32u, static_cast<unsigned char>(0)));

    // Starts from zeros at the length asked for next, so a refill skipped because the length is
    // unchanged would be caught.
    Binary c = hex("0000000000000000000000000000000000000000000000000000000000000000");
    c.resize(32, false);
    EXPECT_EQ(c.length(), 32u);
    EXPECT_NE(c, Binary(32u, static_cast<unsigned char>(0)));
    c.resize(0, false);
    EXPECT_EQ(c.length(), 0u);
}
