#include "FixtureSources.h"
#include "ScratchTree.h"

#include "PCID/HddSerialNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using PCIDLib::HardwareSources;
using PCIDLib::HddSerialNumber;
using PCIDLib::test::FixtureDisk;
using PCIDLib::test::ScratchTree;

namespace {

HardwareSources sourcesAt(const ScratchTree& tree, std::shared_ptr<FixtureDisk> disk = nullptr)
{
    HardwareSources sources;
    sources.root = tree.root();
    sources.disk = disk ? disk : std::make_shared<FixtureDisk>();
    return sources;
}

std::vector<std::string> sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

TEST(PcidHddSerialNumber, RootMountOrBlockDevicesNameTheDisks)
{
    const std::string noRoot = "proc /proc proc rw 0 0\n/dev/sda1 /boot ext4 rw 0 0\n";
    struct Case
    {
        const char* what;
        const char* mounts; // null: no file
        std::vector<std::string> disks;
    } cases[] = {
        {"root from nvme", "sysfs /sys sysfs rw 0 0\n/dev/nvme0n1p2 / ext4 rw 0 0\n", {"/dev/nvme0n1p2"}},
        {"first root line wins", "/dev/sda2 / ext4 rw 0 0\n/dev/sdb1 / ext4 rw 0 0\n", {"/dev/sda2"}},
        {"no root line: fixed sd and hd block devices", noRoot.c_str(), {"/dev/hda", "/dev/sda"}},
        {"no mounts file: no disks at all", nullptr, {}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        ScratchTree tree("hdd-disks-" + std::to_string(n++));
        if (c.mounts != nullptr)
        {
            tree.write("/proc/mounts", c.mounts);
        }
        tree.write("/sys/block/sda/removable", "0\n");
        tree.write("/sys/block/sdb/removable", "1\n");
        tree.write("/sys/block/hda/size", "0\n"); // no removable file: fixed
        tree.write("/sys/block/nvme0n1/removable", "0\n");
        tree.write("/sys/block/loop0/removable", "0\n");
        const HddSerialNumber hdd(sourcesAt(tree));
        EXPECT_EQ(sorted(hdd.getDisks()), c.disks) << c.what;
    }
}

TEST(PcidHddSerialNumber, MemTotalLineGivesTheMemory)
{
    struct Case
    {
        const char* what;
        const char* meminfo; // null: no file
        int kB;
    } cases[] = {
        {"usual line", "MemTotal:       16303504 kB\nMemFree: 1 kB\n", 16303504},
        {"not the first line", "MemFree:         9127340 kB\nMemTotal: 2048 kB\n", 2048},
        {"no MemTotal", "MemFree: 5 kB\n", 0},
        {"too large for an int", "MemTotal: 99999999999 kB\n", 0},
        {"no number", "MemTotal: lots kB\n", 0},
        {"no file", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        ScratchTree tree("hdd-memory");
        if (c.meminfo != nullptr)
        {
            tree.write("/proc/meminfo", c.meminfo);
        }
        EXPECT_EQ(HddSerialNumber(sourcesAt(tree)).getRamInKB(), c.kB) << c.what;
    }
}

TEST(PcidHddSerialNumber, SerialsCombineAndSizesAddUntilAFailure)
{
    ScratchTree tree("hdd-serials");
    tree.write("/proc/mounts", "proc /proc proc rw 0 0\n");
    for (const char* name : {"sda", "sdb", "sdc"})
    {
        tree.write(std::string("/sys/block/") + name + "/removable", "0\n");
    }
    auto disk = std::make_shared<FixtureDisk>();
    disk->disks["/dev/sda"] = {"AAAAAAAAAAAAAAAAAAAA", 0x100000005ULL, true};
    disk->disks["/dev/sdb"] = {"", 7, false}; // identify and statvfs fail
    disk->disks["/dev/sdc"] = {"  serial-two", 11, true};

    const HddSerialNumber hdd(sourcesAt(tree, disk));

    unsigned char expected[20];
    for (std::size_t i = 0; i < 20; ++i)
    {
        const std::string two = "  serial-two";
        expected[i] = static_cast<unsigned char>('A' ^ (i < two.size() ? two[i] : ' '));
    }
    EXPECT_EQ(std::memcmp(hdd.getSerialNumber(), expected, 20), 0);

    // Sizes are cut to 32 bits and summed in list order up to the first failing disk.
    std::uint32_t size = 0;
    for (const std::string& device : hdd.getDisks())
    {
        const FixtureDisk::Disk& d = disk->disks.at(device);
        if (!d.hasBlocks)
        {
            break;
        }
        size += static_cast<std::uint32_t>(d.blocks);
    }
    ASSERT_EQ(hdd.getDisks().size(), 3U);
    EXPECT_EQ(static_cast<std::uint32_t>(hdd.getHardSize()), size);
}

TEST(PcidHddSerialNumber, UnknownDiskLeavesZeros)
{
    ScratchTree tree("hdd-unknown");
    tree.write("/proc/mounts", "/dev/vdz9 / ext4 rw 0 0\n");
    const HddSerialNumber hdd(sourcesAt(tree));
    const unsigned char zero[20] = {};
    EXPECT_EQ(std::memcmp(hdd.getSerialNumber(), zero, 20), 0);
    EXPECT_EQ(hdd.getHardSize(), 0);
    EXPECT_EQ(hdd.getRamInKB(), 0);
}
