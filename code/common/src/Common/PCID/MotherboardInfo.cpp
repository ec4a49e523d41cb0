#include "PCID/MotherboardInfo.h"

#include "PCID/HardwareText.h"

#include <cstring>

namespace PCIDLib {

MotherboardInfo::MotherboardInfo(const HardwareSources& sources)
{
    const std::string dmi = sources.path("/sys/class/dmi/id/");
    getMotherboardInfoInFile(dmi + "board_serial", mSerialNumber, fieldSize);
    getMotherboardInfoInFile(dmi + "product_family", mFamily, fieldSize);
    getMotherboardInfoInFile(dmi + "bios_vendor", mManufacturer, fieldSize);
    getMotherboardInfoInFile(dmi + "board_name", mProductName, fieldSize);
    getMotherboardInfoInFile(dmi + "product_sku", mSku, fieldSize);
    getMotherboardInfoInFile(dmi + "product_uuid", mUuid, fieldSize);
    getMotherboardInfoInFile(dmi + "bios_version", mVersion, fieldSize);
}

void MotherboardInfo::getMotherboardInfoInFile(const std::string& path, char* buffer, int length)
{
    if (buffer == nullptr || length <= 0)
    {
        return;
    }
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    FileHandle file = openForReading(path);
    if (!file || std::fgets(buffer, length, file.get()) == nullptr)
    {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
    }
}

} // namespace PCIDLib
