#pragma once

#include "PCID/CpuInfo.h"

#include <cstddef>
#include <cstdint>

namespace PCIDLib {

// The four records hashed into the identifier. Byte layouts are fixed; numbers are
// little-endian (the machines this runs on are). Every byte starts at zero.

#pragma pack(push, 1)

struct CpuItems
{
    std::int32_t coreCount = 0;
    unsigned char type = 0;
    unsigned char family = 0;
    unsigned char model = 0;
    unsigned char stepping = 0;
    unsigned char logicalPerPackage = 0;
    char name[49]{};
    char manufacturer[36]{};
    char serial[30]{};
    CpuInfo::CpuTagFeatures features{};

    void clear();
};

struct DiskAndMemoryInfo
{
    unsigned char cdr = 0;
    unsigned char reserved = 0;
    std::uint16_t ramLow16 = 0;
    std::int32_t hardSize = 0;
    unsigned char serial[20]{};

    void clear();
};

struct MotherboardItems
{
    char family[32]{};
    char manufacturer[32]{};
    char productName[32]{};
    char serialNumber[32]{};
    char sku[32]{};
    char uuid[32]{};
    char version[32]{};

    void clear();
};

struct DisplayItems
{
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t classWord = 0;
    std::uint32_t revision = 0;
    char description[512]{};
    char deviceName[512]{};

    void clear();
};

#pragma pack(pop)

static_assert(sizeof(CpuItems) == 156, "processor record is 156 bytes");
static_assert(offsetof(CpuItems, name) == 9 && offsetof(CpuItems, manufacturer) == 58 &&
                  offsetof(CpuItems, serial) == 94 && offsetof(CpuItems, features) == 124,
              "processor record layout");
static_assert(sizeof(DiskAndMemoryInfo) == 28 && offsetof(DiskAndMemoryInfo, serial) == 8,
              "disk and memory record layout");
static_assert(sizeof(MotherboardItems) == 224, "firmware record is 224 bytes");
static_assert(sizeof(DisplayItems) == 1040 && offsetof(DisplayItems, deviceName) == 528,
              "display record layout");

} // namespace PCIDLib
