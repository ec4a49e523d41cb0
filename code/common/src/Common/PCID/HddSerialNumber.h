#pragma once

#include "PCID/HardwareSources.h"

#include <string>
#include <vector>

namespace PCIDLib {

// The system disk's serial and size and the installed memory, read once at construction.
class HddSerialNumber
{
public:
    explicit HddSerialNumber(const HardwareSources& sources = HardwareSources());

    int getRamInKB() const { return mRamInKB; }
    // The 20 serial bytes.
    const unsigned char* getSerialNumber() const { return mSerialNumber; }
    int getHardSize() const { return mHardSize; }
    const std::vector<std::string>& getDisks() const { return mDisks; }

    // True when path + "/removable" starts with '1'; false when it cannot be read.
    static bool isRemovable(const std::string& path);

private:
    void getHardDiskName(const HardwareSources& sources);
    void getDiskList(const HardwareSources& sources);
    void retrieveRamInKB(const HardwareSources& sources);
    void retrieveHardSerialNumber(const HardwareSources& sources);
    void retrieveHardSize(const HardwareSources& sources);

    int mRamInKB = 0;
    unsigned char mSerialNumber[20] = {};
    int mHardSize = 0;
    std::vector<std::string> mDisks;
};

} // namespace PCIDLib
