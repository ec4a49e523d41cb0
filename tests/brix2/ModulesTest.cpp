// Finding modules among other HID nodes, and opening by position.

#include <set>

#include "Brix2Fixture.h"

namespace {

class ModulesTest : public Brix2Fixture
{
protected:
    void SetUp() override
    {
        Brix2Fixture::SetUp();
        useModulesAtTwoAndFive();
    }
};

TEST_F(ModulesTest, CountsModulesBesideAnotherHidNode)
{
    EXPECT_EQ(2, k2_GetModuleCount(environment));
    EXPECT_EQ((std::vector<int>{2, 5}), k2_GetModuleNumbers(environment));
    // Beyond the module numbers and names that only look alike.
    sys->addModule(64, module);
    std::ofstream(environment.deviceDirectory + "hidraw5x");
    EXPECT_EQ(2, Brix(1, environment).GetModuleCount());
}

TEST_F(ModulesTest, EachPositionOpensItsOwnModule)
{
    // The scan: position n is the n-th module in ascending number, opened at exactly that number.
    std::set<std::vector<unsigned char>> serials;
    Brix probe(1, environment);
    const std::vector<int> numbers = probe.GetModuleNumbers();
    for (std::size_t position = 0; position < numbers.size(); ++position) {
        Brix brix(1, environment);
        ASSERT_EQ(0, brix.OpenDeviceNumber(numbers[position]));
        EXPECT_EQ(numbers[position], brix.GetBrixID());
        std::vector<unsigned char> serial(6);
        ASSERT_EQ(0, brix.GetSerialNumber(serial.data()));
        EXPECT_TRUE(serials.insert(serial).second) << "serial found twice";
    }
    EXPECT_EQ(2u, serials.size());
}

TEST_F(ModulesTest, OpeningByFirstNumberAndExactly)
{
    {
        Brix brix(1, environment);
        ASSERT_EQ(0, brix.OpenDevice(0));
        EXPECT_EQ(2, brix.GetBrixID());
    }
    {
        Brix brix(1, environment);
        ASSERT_EQ(0, brix.OpenDevice(3));
        EXPECT_EQ(5, brix.GetBrixID());
    }
    Brix none(1, environment);
    EXPECT_EQ(258, none.OpenDevice(6));
    EXPECT_EQ(258, none.OpenDeviceNumber(3));
    EXPECT_EQ(-1, none.GetBrixID());

    Brix brix(1, environment);
    ASSERT_EQ(0, brix.OpenDeviceNumber(5));
    EXPECT_EQ(1, brix.CheckModuleExistence());
    sys->remove(5);
    EXPECT_EQ(0, brix.CheckModuleExistence());
    EXPECT_EQ(258, Brix(1, environment).OpenDeviceNumber(5));
}

} // namespace
