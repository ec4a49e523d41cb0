#include "PCID/DisplayInfo.h"

#include "PCID/HardwareText.h"
#include "PCID/PciBus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <pci/pci.h>
}

namespace PCIDLib {

DisplayInfo::DisplayInfo(const HardwareSources& sources) : mSources(sources)
{
}

bool DisplayInfo::isDisplay(std::uint16_t deviceClass)
{
    return ((deviceClass >> 8) & 3) == 3;
}

int DisplayInfo::getDeviceCount() const
{
    // The scan alone leaves the class at 0 with some libpci builds: fill it.
    int count = 0;
    for (const PciDeviceFacts& device : PciBus::scan(mSources, PCI_FILL_CLASS, false))
    {
        if (isDisplay(device.deviceClass))
        {
            ++count;
        }
    }
    return count;
}

void DisplayInfo::fillDeviceInfo(int index)
{
    const int flags = PCI_FILL_IDENT | PCI_FILL_BASES | PCI_FILL_CLASS | PCI_FILL_LABEL;
    int seen = 0;
    for (const PciDeviceFacts& device : PciBus::scan(mSources, flags, true))
    {
        if (!isDisplay(device.deviceClass))
        {
            continue;
        }
        if (seen++ != index)
        {
            continue;
        }
        mVendorId = device.vendorId;
        mDeviceId = device.deviceId;
        mSubSysId = device.deviceClass;
        mRevision = retrieveRevision(device);
        std::memcpy(mDeviceName, device.name, sizeof(mDeviceName));
        mDeviceName[sizeof(mDeviceName) - 1] = 0;
        std::memset(mDescription, 0, sizeof(mDescription));
        return;
    }
}

std::uint32_t DisplayInfo::retrieveRevision(const PciDeviceFacts& device) const
{
    char address[64];
    std::snprintf(address, sizeof(address), "%04x:%02x:%02x.%d", static_cast<unsigned>(device.domain), device.bus,
                  device.dev, static_cast<int>(device.func));
    FileHandle file = openForReading(mSources.path("/sys/bus/pci/devices/") + address + "/revision");
    if (!file)
    {
        return 0;
    }
    char text[4] = {};
    if (std::fread(text, 1, 3, file.get()) == 0)
    {
        return 0;
    }
    const long value = std::strtol(text, nullptr, text[1] == 'x' ? 16 : 10);
    return static_cast<std::uint32_t>(value);
}

} // namespace PCIDLib
