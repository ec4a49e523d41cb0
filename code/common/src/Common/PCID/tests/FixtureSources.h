#pragma once

#include "PCID/HardwareSources.h"

#include <map>
#include <string>
#include <utility>

namespace PCIDLib {
namespace test {

// CPUID registers and sysconf figures from a "cpuid.txt" fixture; unknown leaves read zero.
class FixtureCpuid : public CpuidSource
{
public:
    explicit FixtureCpuid(const std::string& file);

    bool hasCpuid() const override { return mHasCpuid; }
    Registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) const override;
    long sysconf(int name) const override;

    void setHasCpuid(bool value) { mHasCpuid = value; }
    void setLeaf(std::uint32_t leaf, const Registers& registers) { mLeaves[{leaf, 0}] = registers; }
    void setSysconf(const std::string& key, long value) { mSysconf[key] = value; }

private:
    bool mHasCpuid = true;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Registers> mLeaves;
    std::map<std::string, long> mSysconf;
};

// Identify data and block counts from a "disk.txt" fixture: "device|serial|blocks" lines.
// Devices not listed fail both queries.
class FixtureDisk : public DiskSource
{
public:
    struct Disk
    {
        std::string serial;
        std::uint64_t blocks = 0;
        bool hasBlocks = true;
    };

    FixtureDisk() = default;
    explicit FixtureDisk(const std::string& file);

    bool identify(const std::string& device, IdentifyData& data) const override;
    bool fileSystemBlocks(const std::string& path, std::uint64_t& blocks) const override;

    std::map<std::string, Disk> disks;
};

// The golden tree's sources, rooted at root.
HardwareSources fixtureSources(const std::string& root);

} // namespace test
} // namespace PCIDLib
