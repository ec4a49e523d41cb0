#pragma once

#include "PCID/HardwareSources.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace PCIDLib {

// The 12 vendor bytes of CPUID leaf 0, in the order EBX, EDX, ECX.
class CpuVendorId
{
public:
    CpuVendorId(std::uint32_t ebx, std::uint32_t edx, std::uint32_t ecx);
    std::string toString() const;

private:
    char mBytes[12];
};

// Processor identity, features, name and caches, read once at construction.
class CpuInfo
{
public:
    // Flag bytes 0-19 (17-19 and 4 stay 0), then three cache sizes. The layout is fixed.
    struct CpuTagFeatures
    {
        unsigned char flags[20];
        std::uint32_t level1DataCache;
        std::uint32_t level2Cache;
        std::uint32_t level3Cache;
    };
    static_assert(sizeof(CpuTagFeatures) == 32, "feature record is 32 bytes");

    enum FeatureByte : unsigned
    {
        Fpu = 0,
        Tsc = 1,
        Mmx = 2,
        Sse = 3,
        Sse2 = 5,
        EdxBit30 = 6,
        Apic = 7,
        Cmov = 8,
        Mtrr = 9,
        Acpi = 10,
        SerialNumber = 11,
        Tm = 12,
        Amd3DNow = 13,
        Amd3DNowExtended = 14,
        Multiprocessor = 15,
        MmxExtensions = 16,
    };

    explicit CpuInfo(const HardwareSources& sources = HardwareSources());

    bool doesCpuSupportCPUID() const;

    void getCoreCount(int* value) const;
    void getTypeId(unsigned char* value) const;
    void getFamilyId(unsigned char* value) const;
    void getModelId(unsigned char* value) const;
    void getSteppingCode(unsigned char* value) const;
    void getLogicalProcessorsPerPhysical(unsigned char* value) const;
    // dst must hold 49 bytes.
    void getExtendedProcessorName(char* dst) const;
    // Null when the processor has no serial number; otherwise writes the processor name
    // (at most 30 bytes) into dst and returns the serial text.
    const char* getProcessorSerialNumber(char* dst) const;
    // Manufacturer name for the vendor string and min(its length, 36).
    std::pair<std::string, std::size_t> getVendorId();
    void getCpuFeatures(CpuTagFeatures* dst) const;

    int getClockMHz() const { return mClockMHz; }

private:
    void setCpuManufacture();
    void retrieveCpuIdentity(const HardwareSources& sources);
    void retrieveCpuFeatures(const HardwareSources& sources);
    void retrieveProcessorName(const HardwareSources& sources);
    void retrieveCpuCacheDetails(const HardwareSources& sources);
    void retrieveExtendedCpuFeatures(const HardwareSources& sources);
    void retrieveProcessorSerialNumber(const HardwareSources& sources);

    bool mHasCpuid = false;

    std::uint32_t mTypeId = 0;
    std::uint32_t mFamilyId = 0;
    std::uint32_t mModelId = 0;
    std::uint32_t mSteppingCode = 0;
    std::uint32_t mExtendedFamilyId = 0;
    std::uint32_t mExtendedModelId = 0;
    int mClockMHz = 0;
    std::uint32_t mLogicalProcessorsPerPhysical = 0;
    int mCoreCount = 0;
    char mProcessorName[49] = {};
    char mVendorId[36] = {};
    char mSerialNumber[30] = {};
    std::map<std::string, std::string> mManufacturers;
    CpuTagFeatures mFeatures = {};
};

} // namespace PCIDLib
