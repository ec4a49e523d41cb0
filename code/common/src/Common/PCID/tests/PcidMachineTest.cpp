#include "PCID/PCID.h"

#include <gtest/gtest.h>

// The running machine, through the default sources.
TEST(PcidMachine, IdentifierIsEightBytesAndStable)
{
    PCIDLib::PCID first;
    Utilities::Binary identifier;
    ASSERT_NO_THROW(identifier = first.generatePCID());
    ASSERT_EQ(identifier.length(), 8U);
    EXPECT_EQ(identifier.left(4).toHexString(), "00000000");
    EXPECT_EQ(first.generatePCID(), identifier);

    PCIDLib::PCID second;
    EXPECT_EQ(second.generatePCID(), identifier);
    EXPECT_EQ(second.getLog(), first.getLog().substr(0, second.getLog().size()));
    EXPECT_EQ(first.getLog(), second.getLog() + second.getLog());
}
