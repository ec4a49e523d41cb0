#pragma once

#include "PCID/HardwareSources.h"

#include <cstdint>
#include <vector>

namespace PCIDLib {

// What one scan of the PCI bus told about a device.
struct PciDeviceFacts
{
    int domain = 0;
    unsigned bus = 0;
    unsigned dev = 0;
    unsigned func = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint16_t deviceClass = 0;
    // The ID database's device name; empty unless names were asked for.
    char name[512] = {};
};

// One scan of the PCI bus through libpci: allocate, initialise, scan, fill, clean up.
// libpci's errors (which would end the process) and warnings are caught; an error ends the
// scan with what was gathered up to then.
class PciBus
{
public:
    // fillFlags are libpci's PCI_FILL_* flags asked of every device.
    static std::vector<PciDeviceFacts> scan(const HardwareSources& sources, int fillFlags, bool withNames);
};

} // namespace PCIDLib
