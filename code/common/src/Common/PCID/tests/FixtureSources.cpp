#include "FixtureSources.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace PCIDLib {
namespace test {
namespace {

// The file's lines that are neither empty nor comments.
std::vector<std::string> fixtureLines(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
    {
        throw std::runtime_error("missing fixture " + file);
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line[0] != '#')
        {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

FixtureCpuid::FixtureCpuid(const std::string& file)
{
    for (const std::string& line : fixtureLines(file))
    {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "sysconf")
        {
            std::string key;
            long value = 0;
            fields >> key >> value;
            mSysconf[key] = value;
            continue;
        }
        std::uint32_t subleaf = 0;
        Registers r;
        fields >> std::hex >> subleaf >> r.eax >> r.ebx >> r.ecx >> r.edx;
        mLeaves[{static_cast<std::uint32_t>(std::stoul(first, nullptr, 16)), subleaf}] = r;
    }
}

CpuidSource::Registers FixtureCpuid::cpuid(std::uint32_t leaf, std::uint32_t subleaf) const
{
    const auto found = mLeaves.find({leaf, subleaf});
    return found != mLeaves.end() ? found->second : Registers();
}

long FixtureCpuid::sysconf(int name) const
{
    const char* key = name == _SC_NPROCESSORS_ONLN    ? "cores"
                      : name == _SC_LEVEL1_DCACHE_SIZE ? "l1d"
                      : name == _SC_LEVEL2_CACHE_SIZE  ? "l2"
                      : name == _SC_LEVEL3_CACHE_SIZE  ? "l3"
                                                       : "";
    const auto found = mSysconf.find(key);
    return found != mSysconf.end() ? found->second : 0;
}

FixtureDisk::FixtureDisk(const std::string& file)
{
    for (const std::string& line : fixtureLines(file))
    {
        const std::size_t bar1 = line.find('|');
        const std::size_t bar2 = line.find('|', bar1 + 1);
        Disk disk;
        disk.serial = line.substr(bar1 + 1, bar2 - bar1 - 1);
        disk.blocks = std::stoull(line.substr(bar2 + 1));
        disks[line.substr(0, bar1)] = disk;
    }
}

bool FixtureDisk::identify(const std::string& device, IdentifyData& data) const
{
    const auto found = disks.find(device);
    if (found == disks.end() || found->second.serial.empty())
    {
        return false;
    }
    data.fill(0xEE);
    const std::string& serial = found->second.serial;
    for (std::size_t i = 0; i < 20; ++i)
    {
        data[20 + i] = i < serial.size() ? static_cast<unsigned char>(serial[i]) : ' ';
    }
    return true;
}

bool FixtureDisk::fileSystemBlocks(const std::string& path, std::uint64_t& blocks) const
{
    const auto found = disks.find(path);
    if (found == disks.end() || !found->second.hasBlocks)
    {
        return false;
    }
    blocks = found->second.blocks;
    return true;
}

HardwareSources fixtureSources(const std::string& root)
{
    HardwareSources sources;
    sources.root = root;
    sources.pciDumpFile = root + "/pci.dump";
    sources.pciIdsFile = root + "/pci.ids";
    sources.cpuid = std::make_shared<FixtureCpuid>(root + "/cpuid.txt");
    sources.disk = std::make_shared<FixtureDisk>(root + "/disk.txt");
    return sources;
}

} // namespace test
} // namespace PCIDLib
