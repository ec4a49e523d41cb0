#include "FixtureSources.h"
#include "ScratchTree.h"

#include "PCID/PCID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

using PCIDLib::PCID;
using PCIDLib::test::FixtureCpuid;
using PCIDLib::test::FixtureDisk;
using PCIDLib::test::ScratchTree;
using PCIDLib::test::fixtureSources;
using PCIDLib::test::readFile;

namespace {

const char* const goldenIdentifier = "00000000970DCED9";

Utilities::Binary generate(const PCIDLib::HardwareSources& sources, std::string* log = nullptr)
{
    PCID pcid;
    pcid.setHardwareSources(sources);
    Utilities::Binary identifier = pcid.generatePCID();
    if (log != nullptr)
    {
        *log = pcid.getLog();
    }
    return identifier;
}

std::map<std::string, std::string> readOverrides(const std::string& path)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t eq = line.find('=');
        if (!line.empty() && line[0] != '#' && eq != std::string::npos)
        {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

} // namespace

TEST(PcidGolden, TreeGivesTheExactIdentifierAndLog)
{
    std::string log;
    const Utilities::Binary identifier = generate(fixtureSources(ScratchTree::golden()), &log);

    EXPECT_EQ(identifier.toHexString(), goldenIdentifier);
    EXPECT_EQ(identifier.toHexString() + "\n", readFile(ScratchTree::golden() + "/expected-pcid.txt"));
    EXPECT_EQ(log, readFile(ScratchTree::golden() + "/expected-log.txt"));
}

TEST(PcidGolden, RecordsHoldTheDocumentedBytes)
{
    PCID pcid;
    pcid.setHardwareSources(fixtureSources(ScratchTree::golden()));
    pcid.generatePCID();

    // 16,303,504 kB keeps its low 16 bits, 0xC590, little-endian.
    const auto* disk = reinterpret_cast<const unsigned char*>(&pcid.diskAndMemoryInfo());
    EXPECT_EQ(disk[2], 0x90);
    EXPECT_EQ(disk[3], 0xC5);
    EXPECT_NE(pcid.getLog().find(" TRAM:-14960 "), std::string::npos);
    EXPECT_EQ(std::memcmp(disk + 8, "     WD-WCC4N7XK2T1D", 20), 0);

    const auto* cpu = reinterpret_cast<const unsigned char*>(&pcid.cpuItems());
    const unsigned char head[] = {12, 0, 0, 0, 0, 6, 14, 10, 16};
    EXPECT_EQ(std::memcmp(cpu, head, sizeof(head)), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(cpu + 9), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n");
    EXPECT_STREQ(reinterpret_cast<const char*>(cpu + 58), "Intel Corporation");
    // The serial flag is set: the serial field holds the first 30 characters of the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cpu + 94), 30), "Intel(R) Core(TM) i7-8700 CPU ");

    const auto* board = reinterpret_cast<const unsigned char*>(&pcid.motherboardItems());
    EXPECT_STREQ(reinterpret_cast<const char*>(board + 5 * 32), "4c4c4544-0051-3610-8057-b4c04f4");

    // Display 8086:3e92 class 0300 revision 12 and 8086:a3e0 class 0780 revision 0, combined.
    const PCIDLib::DisplayItems& display = pcid.displayItems();
    EXPECT_EQ(display.vendorId, 0U);
    EXPECT_EQ(display.deviceId, 0x3e92U ^ 0xa3e0U);
    EXPECT_EQ(display.classWord, 0x0300U ^ 0x0780U);
    EXPECT_EQ(display.revision, 12U);
    char names[512] = {};
    const char first[] = "Test Graphics 630";
    const char second[] = "Test HECI Controller";
    for (std::size_t i = 0; i < sizeof(second); ++i)
    {
        names[i] = static_cast<char>((i < sizeof(first) ? first[i] : 0) ^ second[i]);
    }
    EXPECT_EQ(std::memcmp(display.deviceName, names, sizeof(names)), 0);
}

TEST(PcidGolden, SecondGenerateGivesTheSameIdentifier)
{
    PCID pcid;
    pcid.setHardwareSources(fixtureSources(ScratchTree::golden()));
    const Utilities::Binary first = pcid.generatePCID();
    const Utilities::Binary second = pcid.generatePCID();

    EXPECT_EQ(first.toHexString(), goldenIdentifier);
    EXPECT_EQ(second, first);
    const std::string expected = readFile(ScratchTree::golden() + "/expected-log.txt");
    EXPECT_EQ(pcid.getLog(), expected + expected);
}

TEST(PcidGolden, GenerateLeavesTheObjectsOwnBytes)
{
    PCID empty;
    PCID fromHex(std::string("A1B2C3"));
    PCID filled(5, 0x7F);
    const unsigned char raw[] = {1, 2, 3};
    PCID fromBytes(raw, sizeof(raw));
    for (PCID* pcid : {&empty, &fromHex, &filled, &fromBytes})
    {
        const std::string before = pcid->toHexString();
        pcid->setHardwareSources(fixtureSources(ScratchTree::golden()));
        EXPECT_EQ(pcid->generatePCID().toHexString(), goldenIdentifier);
        EXPECT_EQ(pcid->toHexString(), before);
    }
    EXPECT_EQ(empty.length(), 0U);
    EXPECT_EQ(fromHex.toHexString(), "A1B2C3");
    EXPECT_EQ(filled.toHexString(), "7F7F7F7F7F");
    EXPECT_EQ(fromBytes.toHexString(), "010203");
}

TEST(PcidGolden, CopyAndAssignmentCarryBytesLogAndRecords)
{
    PCID original(std::string("0102"));
    original.setHardwareSources(fixtureSources(ScratchTree::golden()));
    original.generatePCID();

    PCID copy(original);
    EXPECT_EQ(copy.toHexString(), "0102");
    EXPECT_EQ(copy.getLog(), original.getLog());
    EXPECT_EQ(std::memcmp(&copy.displayItems(), &original.displayItems(), sizeof(PCIDLib::DisplayItems)), 0);
    EXPECT_EQ(std::memcmp(&copy.cpuItems(), &original.cpuItems(), sizeof(PCIDLib::CpuItems)), 0);
    // The copy has its own engine and sources: it generates the same identifier.
    EXPECT_EQ(copy.generatePCID().toHexString(), goldenIdentifier);

    PCID assigned(std::string("FF"));
    assigned.setHardwareSources(fixtureSources(ScratchTree::golden()));
    assigned.generatePCID();
    assigned = original;
    EXPECT_EQ(assigned.toHexString(), "0102");
    EXPECT_EQ(assigned.getLog(), original.getLog());
    EXPECT_EQ(std::memcmp(&assigned.diskAndMemoryInfo(), &original.diskAndMemoryInfo(),
                          sizeof(PCIDLib::DiskAndMemoryInfo)),
              0);
    // The replaced log keeps growing at its end.
    assigned.generatePCID();
    EXPECT_EQ(assigned.getLog(), original.getLog() + readFile(ScratchTree::golden() + "/expected-log.txt"));
}

TEST(PcidGolden, WorkedExampleDigestsGiveTheDocumentedTexts)
{
    const auto overrides = readOverrides(ScratchTree::fixture("worked.txt"));
    ScratchTree tree("worked", true);
    tree.write("/sys/class/dmi/id/board_serial", overrides.at("board_serial") + "\n");
    tree.write("/sys/bus/pci/devices/0000:00:02.0/revision", overrides.at("revision"));
    PCIDLib::HardwareSources sources = fixtureSources(tree.root());
    auto cpuid = std::make_shared<FixtureCpuid>(tree.root() + "/cpuid.txt");
    cpuid->setSysconf("cores", std::stol(overrides.at("cores")));
    sources.cpuid = cpuid;
    auto disk = std::make_shared<FixtureDisk>(tree.root() + "/disk.txt");
    disk->disks.at("/dev/sda2").blocks = std::stoull(overrides.at("blocks"));
    sources.disk = disk;

    std::string log;
    const Utilities::Binary identifier = generate(sources, &log);

    EXPECT_EQ(identifier.toHexString(), "000000003A07C29F");
    EXPECT_EQ(identifier.toHexString(), overrides.at("identifier"));
    EXPECT_EQ(log.rfind("\nPCID DW:[ 2680293178] HPID:[3A07C29F]\nCPU= CCN:180 ", 0), 0U) << log;
}

TEST(PcidGolden, DisplayChangesReachOnlyTheLastByte)
{
    const Utilities::Binary golden = generate(fixtureSources(ScratchTree::golden()));

    ScratchTree tree("display-swap", true);
    std::string dump = readFile(tree.root() + "/pci.dump");
    const std::string from = "00: 86 80 92 3e";
    dump.replace(dump.find(from), from.size(), "00: 86 80 9b 3e");
    tree.write("/pci.dump", dump);
    const Utilities::Binary swapped = generate(fixtureSources(tree.root()));

    EXPECT_EQ(swapped.left(7), golden.left(7));
    EXPECT_NE(swapped[7], golden[7]);
}

TEST(PcidGolden, DisplayDevicesCombineByExclusiveOr)
{
    const std::string first = PCIDLib::test::dumpDevice("00:02.0", 0x8086, 0x3e92, 0x0300);
    const std::string second = PCIDLib::test::dumpDevice("01:00.0", 0x10de, 0x1c82, 0x0302);
    const std::string ids = "8086  Intel Corporation\n\t3e92  Test Graphics 630\n"
                            "10de  NVIDIA Corporation\n\t1c82  Test GP107\n";

    auto displayRecord = [&](const std::string& name, const std::string& dump) {
        ScratchTree tree(name);
        tree.write("/pci.dump", dump);
        tree.write("/pci.ids", ids);
        tree.write("/sys/bus/pci/devices/0000:00:02.0/revision", "0xc1\n");
        tree.write("/sys/bus/pci/devices/0000:01:00.0/revision", "7\n");
        PCIDLib::HardwareSources sources;
        sources.root = tree.root();
        sources.pciDumpFile = tree.root() + "/pci.dump";
        sources.pciIdsFile = tree.root() + "/pci.ids";
        PCID pcid;
        pcid.setHardwareSources(sources);
        pcid.generatePCID();
        return pcid.displayItems();
    };
    const PCIDLib::DisplayItems a = displayRecord("display-a", first);
    const PCIDLib::DisplayItems b = displayRecord("display-b", second);
    const PCIDLib::DisplayItems both = displayRecord("display-ab", first + second);

    EXPECT_STREQ(a.deviceName, "Test Graphics 630");
    EXPECT_STREQ(b.deviceName, "Test GP107");
    EXPECT_EQ(a.revision, 12U);
    EXPECT_EQ(b.revision, 7U);
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    const auto* pab = reinterpret_cast<const unsigned char*>(&both);
    for (std::size_t i = 0; i < sizeof(PCIDLib::DisplayItems); ++i)
    {
        ASSERT_EQ(pab[i], pa[i] ^ pb[i]) << "byte " << i;
    }
}

TEST(PcidGolden, NothingReadableGivesZeroRecordsAndEightBytes)
{
    ScratchTree tree("empty");
    PCIDLib::HardwareSources sources;
    sources.root = tree.root();
    sources.pciDumpFile = tree.root() + "/missing.dump";
    auto cpuid = std::make_shared<FixtureCpuid>(ScratchTree::golden() + "/cpuid.txt");
    cpuid->setHasCpuid(false);
    sources.cpuid = cpuid;
    sources.disk = std::make_shared<FixtureDisk>();

    PCID pcid;
    pcid.setHardwareSources(sources);
    const Utilities::Binary identifier = pcid.generatePCID();

    ASSERT_EQ(identifier.length(), 8U);
    EXPECT_EQ(identifier.left(4).toHexString(), "00000000");
    // First bytes of SHA-256 over 156, 28, 224 and 1040 zero bytes.
    EXPECT_EQ(identifier.toHexString(), "00000000" "59" "3A" "6E" "25");
    EXPECT_NE(pcid.getLog().find("CPU= CCN:0 CTID:0 CFID:0 CMID:0 CS:0 CN: CV: CSer:\n"
                                 "Memory= CDR:0 TRAM:0 TDisk:0 HDDS:\n"
                                 "Motherboard= Family: Manufacturer: Name: Serial: SKU: UUID: Version:\n"
                                 "Display = Name: Description: Device Id:0 Revision:0 SubID:0 VendorId:0\n"),
              std::string::npos);
}
