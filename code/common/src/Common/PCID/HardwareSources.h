#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace PCIDLib {

// The processor's CPUID instruction and the processor figures the C library reports.
class CpuidSource
{
public:
    struct Registers
    {
        std::uint32_t eax = 0;
        std::uint32_t ebx = 0;
        std::uint32_t ecx = 0;
        std::uint32_t edx = 0;
    };

    virtual ~CpuidSource() = default;
    virtual bool hasCpuid() const = 0;
    virtual Registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) const = 0;
    // sysconf() for _SC_NPROCESSORS_ONLN and the cache sizes.
    virtual long sysconf(int name) const = 0;
};

// Per-disk queries: the drive's identify data and the block count of its file system.
class DiskSource
{
public:
    using IdentifyData = std::array<unsigned char, 512>;

    virtual ~DiskSource() = default;
    virtual bool identify(const std::string& device, IdentifyData& data) const = 0;
    virtual bool fileSystemBlocks(const std::string& path, std::uint64_t& blocks) const = 0;
};

// Where the hardware readers look. Default: the running machine.
struct HardwareSources
{
    // Prefixed to every /proc and /sys path.
    std::string root;
    // An "lspci -x" style dump and an ID list in place of the real bus and database.
    std::string pciDumpFile;
    std::string pciIdsFile;
    std::shared_ptr<const CpuidSource> cpuid;
    std::shared_ptr<const DiskSource> disk;

    const CpuidSource& cpuidSource() const;
    const DiskSource& diskSource() const;
    std::string path(const std::string& absolute) const { return root + absolute; }
};

} // namespace PCIDLib
