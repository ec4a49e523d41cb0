#include "PCID/PCID.h"

#include <gtest/gtest.h>

using PCIDLib::PCID;
using PCIDLib::PcidMatchMode;

TEST(PcidMatch, NewValueCountsEqualBytes)
{
    const PCID pcid(std::string("1122334455667788"));
    struct Case
    {
        unsigned value; // bytes least significant first
        bool modes[4];
    } cases[] = {
        {0x44332211, {true, true, true, true}},
        {0x00332211, {true, true, true, false}},
        {0x00002211, {true, true, false, false}},
        {0x00000011, {true, false, false, false}},
        {0x44000000, {true, false, false, false}},
        {0x00000000, {false, false, false, false}},
        {0x11223344, {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        for (int mode = 0; mode < 4; ++mode)
        {
            EXPECT_EQ(pcid.isNewPcidMatched(c.value, static_cast<PcidMatchMode>(mode)), c.modes[mode])
                << std::hex << c.value << " mode " << mode;
        }
        EXPECT_FALSE(pcid.isNewPcidMatched(c.value, static_cast<PcidMatchMode>(4)));
    }
    EXPECT_FALSE(PCID(std::string("112233")).isNewPcidMatched(0x00332211, PCIDLib::OneOfFour));
}

TEST(PcidMatch, OtherIdentifierByToleranceOrEquality)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool modes[4];
    } cases[] = {
        {"1122334455667788", "1122334455667788", {true, true, true, true}},
        // Mode 3 asks for the same byte string, the others look at bytes 0 to 3.
        {"1122334455667788", "11223344", {true, true, true, false}},
        {"1122334455667788", "1122330055667788", {true, true, true, false}},
        {"1122334455667788", "1122000055667788", {true, true, false, false}},
        {"1122334455667788", "0000000055667788", {false, false, false, false}},
        {"112233", "112233", {false, false, false, true}},
        {"", "", {false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        const PCID a{std::string(c.a)};
        const PCID b{std::string(c.b)};
        for (int mode = 0; mode < 4; ++mode)
        {
            EXPECT_EQ(a.isMatched(b, static_cast<PcidMatchMode>(mode)), c.modes[mode])
                << c.a << " " << c.b << " mode " << mode;
            EXPECT_EQ(b.isMatched(a, static_cast<PcidMatchMode>(mode)), c.modes[mode])
                << c.b << " " << c.a << " mode " << mode;
        }
        EXPECT_FALSE(a.isMatched(b, static_cast<PcidMatchMode>(-1)));
    }
}
