#include "PCID/PcidRecords.h"

namespace PCIDLib {

void CpuItems::clear()
{
    *this = CpuItems();
}

void DiskAndMemoryInfo::clear()
{
    *this = DiskAndMemoryInfo();
}

void MotherboardItems::clear()
{
    *this = MotherboardItems();
}

void DisplayItems::clear()
{
    *this = DisplayItems();
}

} // namespace PCIDLib
