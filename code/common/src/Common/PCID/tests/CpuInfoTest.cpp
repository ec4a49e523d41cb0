#include "FixtureSources.h"
#include "ScratchTree.h"

#include "PCID/CpuInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using PCIDLib::CpuInfo;
using PCIDLib::CpuidSource;
using PCIDLib::HardwareSources;
using PCIDLib::test::FixtureCpuid;
using PCIDLib::test::ScratchTree;

namespace {

struct CpuMachine
{
    HardwareSources sources;
    std::shared_ptr<FixtureCpuid> cpuid;

    explicit CpuMachine(const std::string& name, const std::string* cpuinfo = nullptr)
    {
        ScratchTree tree(name);
        if (cpuinfo != nullptr)
        {
            tree.write("/proc/cpuinfo", *cpuinfo);
        }
        cpuid = std::make_shared<FixtureCpuid>(ScratchTree::golden() + "/cpuid.txt");
        sources.root = tree.root();
        sources.cpuid = cpuid;
    }
};

std::string name(const CpuInfo& cpu)
{
    char text[49];
    std::memset(text, 'X', sizeof(text));
    cpu.getExtendedProcessorName(text);
    return std::string(text, strnlen(text, sizeof(text)));
}

} // namespace

TEST(PcidCpuInfo, ProcessFileGivesNameAndClock)
{
    const std::string name41(41, 'n');
    const std::string name60 = std::string(50, 'a') + std::string(10, 'b');
    struct Case
    {
        const char* what;
        std::string cpuinfo;
        std::string name;
        int clock;
    } cases[] = {
        {"41 characters keep their line feed", "model name\t: " + name41 + "\n", name41 + "\n", 0},
        {"long names keep 48 characters", "model name\t: " + name60 + "\n", name60.substr(0, 48), 0},
        {"a last line without line feed", "cpu MHz\t\t: 800.999\nmodel name\t: Last", "Last", 800},
        {"clock drops the fraction", "cpu MHz\t\t:   3192.613\nmodel name\t: X\n", "X\n", 3192},
        {"clock that is no number", "cpu MHz\t\t: fast\n", "", 0},
        {"three lines end the reading",
         "cpu MHz\t\t: 1\ncpu cores\t: 4\ncpu MHz\t\t: 2\nmodel name\t: Late\n", "", 2},
        {"no model line", "processor\t: 0\nvendor_id\t: GenuineIntel\n", "", 0},
        {"a short model line", "model name\n", "", 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        CpuMachine machine("cpu-" + std::to_string(n++), &c.cpuinfo);
        const CpuInfo cpu(machine.sources);
        EXPECT_EQ(name(cpu), c.name) << c.what;
        EXPECT_EQ(cpu.getClockMHz(), c.clock) << c.what;
    }
}

TEST(PcidCpuInfo, CoreCountIsTheOnlineProcessorsNotTheFileFigure)
{
    const std::string cpuinfo = "cpu cores\t: 6\n";
    CpuMachine machine("cpu-cores", &cpuinfo);
    machine.cpuid->setSysconf("cores", 24);
    int cores = 0;
    CpuInfo(machine.sources).getCoreCount(&cores);
    EXPECT_EQ(cores, 24);

    CpuMachine missing("cpu-no-file");
    const CpuInfo cpu(missing.sources);
    EXPECT_EQ(name(cpu), "");
    EXPECT_EQ(cpu.getClockMHz(), 0);
}

TEST(PcidCpuInfo, IdentityComesFromLeafOne)
{
    struct Case
    {
        std::uint32_t eax, ebx;
        unsigned type, family, model, stepping, logical;
    } cases[] = {
        {0x000906ea, 0x0c100800, 0, 6, 14, 10, 16},
        {0x00003000, 0x00ff0000, 3, 0, 0, 0, 255},
        // The base family only: extended family and model bits are not added.
        {0x0fff0f00, 0, 0, 15, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        CpuMachine machine("cpu-identity");
        machine.cpuid->setLeaf(1, {c.eax, c.ebx, 0, 0});
        const CpuInfo cpu(machine.sources);
        unsigned char type, family, model, stepping, logical;
        cpu.getTypeId(&type);
        cpu.getFamilyId(&family);
        cpu.getModelId(&model);
        cpu.getSteppingCode(&stepping);
        cpu.getLogicalProcessorsPerPhysical(&logical);
        EXPECT_EQ(type, c.type) << std::hex << c.eax;
        EXPECT_EQ(family, c.family) << std::hex << c.eax;
        EXPECT_EQ(model, c.model) << std::hex << c.eax;
        EXPECT_EQ(stepping, c.stepping) << std::hex << c.eax;
        EXPECT_EQ(logical, c.logical) << std::hex << c.ebx;
    }
}

TEST(PcidCpuInfo, EachFeatureByteFollowsItsBit)
{
    struct Case
    {
        std::uint32_t leaf;
        unsigned bit;
        unsigned byte;
    } cases[] = {
        {1, 0, 0},   {1, 4, 1},   {1, 23, 2},  {1, 25, 3},  {1, 26, 5},  {1, 30, 6},
        {1, 9, 7},   {1, 15, 8},  {1, 12, 9},  {1, 22, 10}, {1, 18, 11}, {1, 29, 12},
        {0x80000001, 31, 13}, {0x80000001, 30, 14}, {0x80000001, 19, 15}, {0x80000001, 22, 16},
    };
    for (const Case& c : cases)
    {
        CpuMachine machine("cpu-features");
        machine.cpuid->setLeaf(1, {0x000906ea, 0, 0, c.leaf == 1 ? 1U << c.bit : 0U});
        machine.cpuid->setLeaf(0x80000001, {0, 0, 0, c.leaf == 1 ? 0U : 1U << c.bit});
        CpuInfo::CpuTagFeatures features;
        std::memset(&features, 0xAA, sizeof(features));
        CpuInfo(machine.sources).getCpuFeatures(&features);
        for (unsigned i = 0; i < 20; ++i)
        {
            EXPECT_EQ(features.flags[i], i == c.byte ? 1 : 0)
                << "leaf " << std::hex << c.leaf << " bit " << std::dec << c.bit << " byte " << i;
        }
    }

    // Every bit set: bytes 4 and 17-19 stay 0; the cache sizes follow.
    CpuMachine machine("cpu-all-features");
    machine.cpuid->setLeaf(1, {0, 0, 0, 0xFFFFFFFF});
    machine.cpuid->setLeaf(0x80000001, {0, 0, 0, 0xFFFFFFFF});
    CpuInfo::CpuTagFeatures features;
    CpuInfo(machine.sources).getCpuFeatures(&features);
    const unsigned char expected[20] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(features.flags, expected, sizeof(expected)), 0);
    EXPECT_EQ(features.level1DataCache, 32768U);
    EXPECT_EQ(features.level2Cache, 262144U);
    EXPECT_EQ(features.level3Cache, 12582912U);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&features);
    EXPECT_EQ(bytes[20], 0x00);
    EXPECT_EQ(bytes[21], 0x80); // 32768 little-endian at bytes 20-23
}

TEST(PcidCpuInfo, VendorStringNamesTheManufacturer)
{
    auto words = [](const char* vendor) {
        std::uint32_t w[3];
        std::memcpy(w, vendor, 12);
        return CpuidSource::Registers{0x16, w[0], w[2], w[1]};
    };
    struct Case
    {
        const char* vendor;
        std::string manufacturer;
    } cases[] = {
        {"GenuineIntel", "Intel Corporation"},
        {"UMC UMC UMC ", "United Microelectronics Corp."},
        {"AuthenticAMD", "Advanced Micro Devices(Authentic)"},
        {"AMD ISBETTER", "Advanced Micro Devices(ISBETTER)"},
        {"CyrixInstead", "Cyrix Corp., VIA Inc."},
        {"NexGenDriven", "NexGen Inc., Advanced Micro Devices"},
        {"CentaurHauls", "IDT\\Centaur, Via Inc."},
        {"RiseRiseRise", "Rise"},
        {"GenuineTMx86", "Transmeta(GenuineTMx86)"},
        {"TransmetaCPU", "Transmeta(TransmetaCPU)"},
        {"Geode By NSC", "National Semiconductor"},
        {"HygonGenuine", ""},
    };
    for (const Case& c : cases)
    {
        CpuMachine machine("cpu-vendor");
        machine.cpuid->setLeaf(0, words(c.vendor));
        CpuInfo cpu(machine.sources);
        const auto manufacturer = cpu.getVendorId();
        EXPECT_EQ(manufacturer.first, c.manufacturer) << c.vendor;
        EXPECT_EQ(manufacturer.second, c.manufacturer.size()) << c.vendor;
        EXPECT_EQ(PCIDLib::CpuVendorId(words(c.vendor).ebx, words(c.vendor).edx, words(c.vendor).ecx).toString(),
                  c.vendor);
    }
    EXPECT_EQ(std::string("IDT\\Centaur, Via Inc.").size(), 21U);
}

TEST(PcidCpuInfo, SerialFieldGetsTheNameOnlyWithTheSerialFlag)
{
    const std::string shortName = "model name\t: Short\n";
    const std::string longName = "model name\t: " + std::string(40, 'L') + "\n";
    struct Case
    {
        const char* what;
        const std::string& cpuinfo;
        std::uint32_t edx;
        bool returnsSerial;
        std::string written; // the 30 bytes after the call; 'U' is untouched
    } cases[] = {
        {"no serial flag", shortName, 0, false, std::string(30, 'U')},
        {"flag, short name", shortName, 1U << 18, true, std::string("Short\n", 7) + std::string(23, 'U')},
        {"flag, long name", longName, 1U << 18, true, std::string(30, 'L')},
    };
    for (const Case& c : cases)
    {
        CpuMachine machine("cpu-serial", &c.cpuinfo);
        machine.cpuid->setLeaf(1, {0x000906ea, 0, 0, c.edx});
        machine.cpuid->setLeaf(3, {0, 0, 0x89abcdef, 0x01234567});
        const CpuInfo cpu(machine.sources);
        char buffer[30];
        std::memset(buffer, 'U', sizeof(buffer));
        const char* serial = cpu.getProcessorSerialNumber(buffer);
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), c.written) << c.what;
        if (c.returnsSerial)
        {
            ASSERT_NE(serial, nullptr) << c.what;
            EXPECT_STREQ(serial, "0123456789abcdef\n") << c.what;
        }
        else
        {
            EXPECT_EQ(serial, nullptr) << c.what;
        }
    }
}

TEST(PcidCpuInfo, WithoutCpuidEverythingStaysZero)
{
    const std::string cpuinfo = "model name\t: Named\ncpu MHz\t\t: 100\n";
    CpuMachine machine("cpu-none", &cpuinfo);
    machine.cpuid->setHasCpuid(false);
    CpuInfo cpu(machine.sources);
    EXPECT_FALSE(cpu.doesCpuSupportCPUID());
    int cores = -1;
    cpu.getCoreCount(&cores);
    EXPECT_EQ(cores, 0);
    EXPECT_EQ(name(cpu), "");
    EXPECT_EQ(cpu.getClockMHz(), 0);
    EXPECT_EQ(cpu.getVendorId().first, "");
    CpuInfo::CpuTagFeatures features;
    cpu.getCpuFeatures(&features);
    const CpuInfo::CpuTagFeatures zero{};
    EXPECT_EQ(std::memcmp(&features, &zero, sizeof(zero)), 0);
}
