#include "ScratchTree.h"

#include "PCID/DisplayInfo.h"
#include "PCID/PciBus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using PCIDLib::DisplayInfo;
using PCIDLib::HardwareSources;
using PCIDLib::PciDeviceFacts;
using PCIDLib::test::ScratchTree;
using PCIDLib::test::dumpDevice;

namespace {

HardwareSources busAt(const ScratchTree& tree)
{
    HardwareSources sources;
    sources.root = tree.root();
    sources.pciDumpFile = tree.root() + "/pci.dump";
    sources.pciIdsFile = tree.root() + "/pci.ids";
    return sources;
}

bool allZero(const DisplayInfo& display)
{
    const char zero[512] = {};
    return display.getVendorID() == 0 && display.getDeviceID() == 0 && display.getSubSysID() == 0 &&
           display.getRevision() == 0 && std::memcmp(display.getDeviceName(), zero, 512) == 0 &&
           std::memcmp(display.getDescription(), zero, 512) == 0;
}

} // namespace

TEST(PcidDisplayInfo, ClassTestAdmitsBothLowBitsSet)
{
    struct Case
    {
        std::uint16_t classWord;
        bool display;
    } cases[] = {
        {0x0300, true}, {0x0302, true}, {0x0380, true}, {0x0780, true}, {0x0b40, true}, {0xffff, true},
        {0x0600, false}, {0x0200, false}, {0x0c03, false}, {0x0101, false}, {0x0000, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DisplayInfo::isDisplay(c.classWord), c.display) << std::hex << c.classWord;
    }
}

TEST(PcidDisplayInfo, CountsDisplayClassesOfTheScannedBus)
{
    ScratchTree tree("display-count");
    tree.write("/pci.dump", dumpDevice("00:00.0", 0x8086, 0x3e3e, 0x0600) + dumpDevice("00:02.0", 0x8086, 0x3e92, 0x0300) +
                                dumpDevice("00:14.0", 0x8086, 0xa3ed, 0x0c03) +
                                dumpDevice("00:16.0", 0x8086, 0xa3e0, 0x0780));
    EXPECT_EQ(DisplayInfo(busAt(tree)).getDeviceCount(), 2);

    tree.write("/pci.dump", dumpDevice("00:00.0", 0x8086, 0x3e3e, 0x0600));
    EXPECT_EQ(DisplayInfo(busAt(tree)).getDeviceCount(), 0);
}

TEST(PcidDisplayInfo, UnreadableBusCountsNothingAndLeavesZeros)
{
    ScratchTree tree("display-missing");
    DisplayInfo display(busAt(tree)); // no dump file: libpci's error is caught
    EXPECT_TRUE(allZero(display));
    EXPECT_EQ(display.getDeviceCount(), 0);
    display.fillDeviceInfo(0);
    EXPECT_TRUE(allZero(display));
}

TEST(PcidDisplayInfo, FillTakesTheIndexedDisplayDevice)
{
    ScratchTree tree("display-fill");
    tree.write("/pci.dump", dumpDevice("00:00.0", 0x8086, 0x3e3e, 0x0600) + dumpDevice("00:02.0", 0x8086, 0x3e92, 0x0300) +
                                dumpDevice("0001:03:00.1", 0x10de, 0x1c82, 0x0302));
    tree.write("/pci.ids", "8086  Intel Corporation\n\t3e92  Test Graphics 630\n"
                           "10de  NVIDIA Corporation\n\t1c82  Test GP107\n");
    tree.write("/sys/bus/pci/devices/0000:00:02.0/revision", "0xc1\n");
    tree.write("/sys/bus/pci/devices/0001:03:00.1/revision", "0x0a\n");

    DisplayInfo display(busAt(tree));
    std::set<std::string> seen;
    for (int index = 0; index < 2; ++index)
    {
        display.fillDeviceInfo(index);
        const std::string name = display.getDeviceName();
        seen.insert(name);
        const char zero[512] = {};
        EXPECT_EQ(std::memcmp(display.getDescription(), zero, 512), 0);
        if (name == "Test Graphics 630")
        {
            EXPECT_EQ(display.getVendorID(), 0x8086U);
            EXPECT_EQ(display.getDeviceID(), 0x3e92U);
            EXPECT_EQ(display.getSubSysID(), 0x0300U);
            EXPECT_EQ(display.getRevision(), 12U);
        }
        else
        {
            EXPECT_EQ(name, "Test GP107");
            EXPECT_EQ(display.getVendorID(), 0x10deU);
            EXPECT_EQ(display.getDeviceID(), 0x1c82U);
            EXPECT_EQ(display.getSubSysID(), 0x0302U);
            EXPECT_EQ(display.getRevision(), 0U); // domain 0001 in the path; 0x0a reads 0
        }
    }
    EXPECT_EQ(seen.size(), 2U);

    // An index past the last display device leaves the fields as they were.
    const std::string before = display.getDeviceName();
    const std::uint32_t device = display.getDeviceID();
    display.fillDeviceInfo(2);
    EXPECT_EQ(display.getDeviceName(), before);
    EXPECT_EQ(display.getDeviceID(), device);
}

TEST(PcidDisplayInfo, RevisionFileKeepsOnlyItsFirstHexDigit)
{
    struct Case
    {
        const char* content; // null: no file
        std::uint32_t revision;
    } cases[] = {
        {"0x0a\n", 0}, {"0xc1\n", 12}, {"0xa1\n", 10}, {"5\n", 5}, {"12\n", 12}, {"", 0}, {nullptr, 0},
    };
    for (const Case& c : cases)
    {
        ScratchTree tree("display-revision");
        if (c.content != nullptr)
        {
            tree.write("/sys/bus/pci/devices/0002:0a:1f.3/revision", c.content);
        }
        PciDeviceFacts device;
        device.domain = 2;
        device.bus = 0x0a;
        device.dev = 0x1f;
        device.func = 3;
        EXPECT_EQ(DisplayInfo(busAt(tree)).retrieveRevision(device), c.revision)
            << (c.content != nullptr ? c.content : "(missing)");
    }
}
