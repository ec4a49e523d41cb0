#pragma once

#include "PCID/HardwareSources.h"

#include <string>

namespace PCIDLib {

// Firmware identity strings from the kernel's DMI files, read once at construction.
class MotherboardInfo
{
public:
    static constexpr int fieldSize = 32;

    explicit MotherboardInfo(const HardwareSources& sources = HardwareSources());

    const char* getFamily() const { return mFamily; }
    const char* getManufacturer() const { return mManufacturer; }
    const char* getProductName() const { return mProductName; }
    const char* getSerialNumber() const { return mSerialNumber; }
    const char* getSku() const { return mSku; }
    const char* getUuid() const { return mUuid; }
    const char* getVersion() const { return mVersion; }

    // Clears buffer, then holds the first line of the file (at most length - 1 characters,
    // a line feed kept); all zero when the file cannot be opened.
    static void getMotherboardInfoInFile(const std::string& path, char* buffer, int length);

private:
    char mFamily[fieldSize] = {};
    char mManufacturer[fieldSize] = {};
    char mProductName[fieldSize] = {};
    char mSerialNumber[fieldSize] = {};
    char mSku[fieldSize] = {};
    char mUuid[fieldSize] = {};
    char mVersion[fieldSize] = {};
};

} // namespace PCIDLib
