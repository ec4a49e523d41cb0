#include "PCID/PciBus.h"

#include <csetjmp>
#include <cstdlib>
#include <string>

extern "C" {
#include <pci/pci.h>
}

namespace PCIDLib {
namespace {

thread_local std::jmp_buf* errorExit = nullptr;

extern "C" __attribute__((noreturn)) void onPciError(char*, ...)
{
    if (errorExit == nullptr)
    {
        std::abort();
    }
    std::longjmp(*errorExit, 1);
}

extern "C" void onPciMessage(char*, ...)
{
}

// libpci's error handler leaves this function by longjmp, so nothing in its frame may need
// a destructor; the vector it fills belongs to the caller and is only resized before any
// libpci call that can fail.
void guardedScan(pci_access* access, int fillFlags, bool withNames, std::vector<PciDeviceFacts>& facts,
                 std::size_t& filled)
{
    std::jmp_buf exit;
    std::jmp_buf* const outer = errorExit;
    errorExit = &exit;
    if (setjmp(exit) != 0)
    {
        errorExit = outer;
        return;
    }
    pci_init(access);
    pci_scan_bus(access);
    std::size_t count = 0;
    for (const pci_dev* device = access->devices; device != nullptr; device = device->next)
    {
        ++count;
    }
    facts.resize(count);
    for (pci_dev* device = access->devices; device != nullptr; device = device->next)
    {
        pci_fill_info(device, fillFlags);
        PciDeviceFacts& fact = facts[filled];
        fact.domain = device->domain;
        fact.bus = device->bus;
        fact.dev = device->dev;
        fact.func = device->func;
        fact.vendorId = device->vendor_id;
        fact.deviceId = device->device_id;
        fact.deviceClass = device->device_class;
        if (withNames)
        {
            pci_lookup_name(access, fact.name, sizeof(fact.name), PCI_LOOKUP_DEVICE, device->vendor_id,
                            device->device_id);
        }
        ++filled;
    }
    errorExit = outer;
}

} // namespace

std::vector<PciDeviceFacts> PciBus::scan(const HardwareSources& sources, int fillFlags, bool withNames)
{
    std::vector<PciDeviceFacts> facts;
    pci_access* access = pci_alloc();
    if (access == nullptr)
    {
        return facts;
    }
    access->error = onPciError;
    access->warning = onPciMessage;
    access->debug = onPciMessage;

    // libpci copies parameters but keeps the ID list path by pointer until cleanup.
    std::string dumpFile = sources.pciDumpFile;
    std::string idsFile = sources.pciIdsFile;
    if (!dumpFile.empty())
    {
        access->method = PCI_ACCESS_DUMP;
        pci_set_param(access, const_cast<char*>("dump.name"), &dumpFile[0]);
    }
    if (!idsFile.empty())
    {
        pci_set_name_list_path(access, &idsFile[0], 0);
    }
    std::size_t filled = 0;
    guardedScan(access, fillFlags, withNames, facts, filled);
    pci_cleanup(access);
    facts.resize(filled);
    return facts;
}

} // namespace PCIDLib
