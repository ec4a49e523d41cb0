#pragma once

#include "PCID/HardwareSources.h"

#include <cstdint>
#include <string>

namespace PCIDLib {

struct PciDeviceFacts;

// Display adapters on the PCI bus. The fields are zero until fillDeviceInfo finds a device.
class DisplayInfo
{
public:
    explicit DisplayInfo(const HardwareSources& sources = HardwareSources());

    // The class test: (class >> 8) & 3 == 3.
    static bool isDisplay(std::uint16_t deviceClass);

    int getDeviceCount() const;
    // Takes the index-th device passing the class test; leaves the fields as they were when
    // there is no such device.
    void fillDeviceInfo(int index);
    // The first digit after "0x" of the device's revision file, or a decimal revision; 0 when
    // the file cannot be read.
    std::uint32_t retrieveRevision(const PciDeviceFacts& device) const;

    std::uint32_t getVendorID() const { return mVendorId; }
    std::uint32_t getDeviceID() const { return mDeviceId; }
    // The device's class word (base class and subclass).
    std::uint32_t getSubSysID() const { return mSubSysId; }
    std::uint32_t getRevision() const { return mRevision; }
    const char* getDescription() const { return mDescription; }
    const char* getDeviceName() const { return mDeviceName; }

private:
    HardwareSources mSources;

    std::uint32_t mVendorId = 0;
    std::uint32_t mDeviceId = 0;
    std::uint32_t mSubSysId = 0;
    std::uint32_t mRevision = 0;
    char mDescription[512] = {};
    char mDeviceName[512] = {};
};

} // namespace PCIDLib
