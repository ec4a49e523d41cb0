#include "PCID/CpuInfo.h"

#include "PCID/HardwareText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace PCIDLib {
namespace {

constexpr unsigned bit(std::uint32_t word, unsigned position)
{
    return (word >> position) & 1U;
}

} // namespace

CpuVendorId::CpuVendorId(std::uint32_t ebx, std::uint32_t edx, std::uint32_t ecx)
{
    std::memcpy(mBytes, &ebx, 4);
    std::memcpy(mBytes + 4, &edx, 4);
    std::memcpy(mBytes + 8, &ecx, 4);
}

std::string CpuVendorId::toString() const
{
    return std::string(mBytes, sizeof(mBytes));
}

CpuInfo::CpuInfo(const HardwareSources& sources)
{
    setCpuManufacture();
    mHasCpuid = sources.cpuidSource().hasCpuid();
    if (!mHasCpuid)
    {
        return;
    }
    retrieveCpuIdentity(sources);
    retrieveCpuFeatures(sources);
    retrieveProcessorName(sources);
    retrieveCpuCacheDetails(sources);
    retrieveExtendedCpuFeatures(sources);
    retrieveProcessorSerialNumber(sources);
}

bool CpuInfo::doesCpuSupportCPUID() const
{
    return mHasCpuid;
}

void CpuInfo::setCpuManufacture()
{
    mManufacturers = {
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
    };
}

void CpuInfo::retrieveCpuIdentity(const HardwareSources& sources)
{
    const CpuidSource& cpu = sources.cpuidSource();
    const CpuidSource::Registers leaf0 = cpu.cpuid(0, 0);
    std::memset(mVendorId, 0, sizeof(mVendorId));
    const std::string vendor = CpuVendorId(leaf0.ebx, leaf0.edx, leaf0.ecx).toString();
    std::memcpy(mVendorId, vendor.data(), vendor.size());

    const CpuidSource::Registers leaf1 = cpu.cpuid(1, 0);
    mSteppingCode = leaf1.eax & 0xFU;
    mModelId = (leaf1.eax >> 4) & 0xFU;
    mFamilyId = (leaf1.eax >> 8) & 0xFU;
    mTypeId = (leaf1.eax >> 12) & 0x3U;
    mExtendedModelId = (leaf1.eax >> 16) & 0xFU;
    mExtendedFamilyId = (leaf1.eax >> 20) & 0xFFU;
    mLogicalProcessorsPerPhysical = (leaf1.ebx >> 16) & 0xFFU;
}

void CpuInfo::retrieveCpuFeatures(const HardwareSources& sources)
{
    std::memset(&mFeatures, 0, sizeof(mFeatures));
    const std::uint32_t edx = sources.cpuidSource().cpuid(1, 0).edx;
    unsigned char* f = mFeatures.flags;
    f[Fpu] = bit(edx, 0);
    f[Tsc] = bit(edx, 4);
    f[Mmx] = bit(edx, 23);
    f[Sse] = bit(edx, 25);
    f[Sse2] = bit(edx, 26);
    f[EdxBit30] = bit(edx, 30);
    f[Apic] = bit(edx, 9);
    f[Cmov] = bit(edx, 15);
    f[Mtrr] = bit(edx, 12);
    f[Acpi] = bit(edx, 22);
    f[SerialNumber] = bit(edx, 18);
    f[Tm] = bit(edx, 29);
}

void CpuInfo::retrieveProcessorName(const HardwareSources& sources)
{
    std::ifstream file(sources.path("/proc/cpuinfo"));
    std::string line;
    int seen = 0;
    while (seen < 3 && std::getline(file, line))
    {
        if (!file.eof())
        {
            line += '\n';
        }
        if (line.find("model name") != std::string::npos)
        {
            const std::string name = line.size() > 13 ? line.substr(13, sizeof(mProcessorName) - 1) : "";
            std::memset(mProcessorName, 0, sizeof(mProcessorName));
            std::memcpy(mProcessorName, name.data(), name.size());
            ++seen;
        }
        else if (line.find("cpu cores") != std::string::npos)
        {
            mCoreCount = line.size() > 12 ? leadingDecimal(line.c_str() + 12) : 0;
            ++seen;
        }
        else if (line.find("cpu MHz") != std::string::npos)
        {
            mClockMHz = line.size() > 10 ? leadingDecimal(line.c_str() + 10) : 0;
            ++seen;
        }
    }
}

void CpuInfo::retrieveCpuCacheDetails(const HardwareSources& sources)
{
    const CpuidSource& cpu = sources.cpuidSource();
    mCoreCount = static_cast<int>(cpu.sysconf(_SC_NPROCESSORS_ONLN));
    mFeatures.level1DataCache = static_cast<std::uint32_t>(cpu.sysconf(_SC_LEVEL1_DCACHE_SIZE));
    mFeatures.level2Cache = static_cast<std::uint32_t>(cpu.sysconf(_SC_LEVEL2_CACHE_SIZE));
    mFeatures.level3Cache = static_cast<std::uint32_t>(cpu.sysconf(_SC_LEVEL3_CACHE_SIZE));
}

void CpuInfo::retrieveExtendedCpuFeatures(const HardwareSources& sources)
{
    const std::uint32_t edx = sources.cpuidSource().cpuid(0x80000001U, 0).edx;
    unsigned char* f = mFeatures.flags;
    f[Amd3DNow] = bit(edx, 31);
    f[Amd3DNowExtended] = bit(edx, 30);
    f[Multiprocessor] = bit(edx, 19);
    f[MmxExtensions] = bit(edx, 22);
}

void CpuInfo::retrieveProcessorSerialNumber(const HardwareSources& sources)
{
    if (mFeatures.flags[SerialNumber] == 0)
    {
        return;
    }
    const CpuidSource::Registers leaf3 = sources.cpuidSource().cpuid(3, 0);
    std::snprintf(mSerialNumber, sizeof(mSerialNumber), "%08x%08x\n", leaf3.edx, leaf3.ecx);
}

void CpuInfo::getCoreCount(int* value) const
{
    *value = mCoreCount;
}

void CpuInfo::getTypeId(unsigned char* value) const
{
    *value = static_cast<unsigned char>(mTypeId);
}

void CpuInfo::getFamilyId(unsigned char* value) const
{
    *value = static_cast<unsigned char>(mFamilyId);
}

void CpuInfo::getModelId(unsigned char* value) const
{
    *value = static_cast<unsigned char>(mModelId);
}

void CpuInfo::getSteppingCode(unsigned char* value) const
{
    *value = static_cast<unsigned char>(mSteppingCode);
}

void CpuInfo::getLogicalProcessorsPerPhysical(unsigned char* value) const
{
    *value = static_cast<unsigned char>(mLogicalProcessorsPerPhysical);
}

void CpuInfo::getExtendedProcessorName(char* dst) const
{
    if (dst != nullptr)
    {
        std::memcpy(dst, mProcessorName, sizeof(mProcessorName));
    }
}

const char* CpuInfo::getProcessorSerialNumber(char* dst) const
{
    if (mFeatures.flags[SerialNumber] == 0)
    {
        return nullptr;
    }
    if (dst != nullptr)
    {
        constexpr std::size_t field = 30;
        const std::size_t length = boundedLength(mProcessorName, sizeof(mProcessorName));
        std::memcpy(dst, mProcessorName, length < field ? length + 1 : field);
    }
    return mSerialNumber;
}

std::pair<std::string, std::size_t> CpuInfo::getVendorId()
{
    const std::string& name = mManufacturers[std::string(mVendorId, boundedLength(mVendorId, 12))];
    return {name, std::min<std::size_t>(name.size(), sizeof(mVendorId))};
}

void CpuInfo::getCpuFeatures(CpuTagFeatures* dst) const
{
    if (dst != nullptr)
    {
        *dst = mFeatures;
    }
}

} // namespace PCIDLib
