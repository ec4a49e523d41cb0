#include "PCID/PCID.h"

#include "Crypto/DigestEngine.h"
#include "PCID/CpuInfo.h"
#include "PCID/DisplayInfo.h"
#include "PCID/HardwareText.h"
#include "PCID/HddSerialNumber.h"
#include "PCID/MotherboardInfo.h"

#include <cstring>

namespace PCIDLib {
namespace {

// A text field up to its first zero byte or the end of the field.
std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, boundedLength(field, size));
}

template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return fieldText(field, N);
}

template <std::size_t N>
void xorBytes(char (&target)[N], const char* source)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        target[i] = static_cast<char>(target[i] ^ source[i]);
    }
}

unsigned countEqualBytes(std::uint32_t a, std::uint32_t b)
{
    unsigned equal = 0;
    for (unsigned i = 0; i < 4; ++i)
    {
        if (((a >> (8 * i)) & 0xFFU) == ((b >> (8 * i)) & 0xFFU))
        {
            ++equal;
        }
    }
    return equal;
}

bool enoughEqual(unsigned equal, PcidMatchMode mode)
{
    switch (mode)
    {
    case OneOfFour:
        return equal >= 1;
    case TwoOfFour:
        return equal >= 2;
    case ThreeOfFour:
        return equal >= 3;
    case AllFour:
        return equal == 4;
    }
    return false;
}

std::uint32_t firstFourLittleEndian(const Utilities::Binary& bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

PCID::PCID()
{
    makeParts();
}

PCID::PCID(const unsigned char* data, unsigned int length) : Binary(data, length)
{
    makeParts();
}

PCID::PCID(unsigned int length, unsigned char fill) : Binary(length, fill)
{
    makeParts();
}

PCID::PCID(const std::string& hex) : Binary(hex)
{
    makeParts();
}

PCID::PCID(const PCID& other) : Binary(other), mSources(other.mSources)
{
    makeParts();
    mLog << other.mLog.str();
    copyRecords(other);
}

PCID& PCID::operator=(const PCID& other)
{
    if (this != &other)
    {
        mLog.str(other.mLog.str());
        mLog.clear();
        mLog.seekp(0, std::ios_base::end);
        copyRecords(other);
        Binary::operator=(other);
    }
    return *this;
}

PCID::~PCID() = default;

void PCID::makeParts()
{
    mCpuItems = std::make_unique<CpuItems>();
    mDiskAndMemoryInfo = std::make_unique<DiskAndMemoryInfo>();
    mMotherboardItems = std::make_unique<MotherboardItems>();
    mDisplayItems = std::make_unique<DisplayItems>();
    mDigestEngine = Crypto::DigestEngine::create(Crypto::DigestEngine::Sha256);
}

void PCID::copyRecords(const PCID& other)
{
    *mCpuItems = *other.mCpuItems;
    *mDiskAndMemoryInfo = *other.mDiskAndMemoryInfo;
    *mMotherboardItems = *other.mMotherboardItems;
    *mDisplayItems = *other.mDisplayItems;
}

void PCID::setHardwareSources(const HardwareSources& sources)
{
    mSources = sources;
}

std::string PCID::getLog() const
{
    return mLog.str();
}

Utilities::Binary PCID::generatePCID()
{
    // Each run starts from zeroed records, so the display record is not combined with the
    // previous run's.
    mCpuItems->clear();
    mDiskAndMemoryInfo->clear();
    mMotherboardItems->clear();
    mDisplayItems->clear();

    fillCpuItems();
    fillDiskAndMemoryInfo();
    fillMotherboardItems();
    fillDisplayItems();

    std::string hex;
    Utilities::Binary identifier(8, 0);
    identifier[4] = firstDigestByte(mCpuItems.get(), sizeof(CpuItems), hex);
    identifier[5] = firstDigestByte(mDiskAndMemoryInfo.get(), sizeof(DiskAndMemoryInfo), hex);
    identifier[6] = firstDigestByte(mMotherboardItems.get(), sizeof(MotherboardItems), hex);
    identifier[7] = firstDigestByte(mDisplayItems.get(), sizeof(DisplayItems), hex);

    mLog << "\nPCID DW:[ " << firstFourLittleEndian(identifier.right(4)) << "] HPID:[" << hex << "]\n";
    logRecords();
    return identifier;
}

unsigned char PCID::firstDigestByte(const void* record, int length, std::string& hex)
{
    const Utilities::Binary digest = mDigestEngine->digest(static_cast<const unsigned char*>(record), length);
    hex += digest.toHexString().substr(0, 2);
    return digest[0];
}

void PCID::fillCpuItems()
{
    CpuInfo cpu(mSources);
    if (!cpu.doesCpuSupportCPUID())
    {
        return;
    }
    CpuItems& items = *mCpuItems;
    cpu.getTypeId(&items.type);
    cpu.getFamilyId(&items.family);
    cpu.getModelId(&items.model);
    cpu.getSteppingCode(&items.stepping);
    cpu.getExtendedProcessorName(items.name);
    cpu.getProcessorSerialNumber(items.serial);
    const std::pair<std::string, std::size_t> manufacturer = cpu.getVendorId();
    std::memcpy(items.manufacturer, manufacturer.first.data(), manufacturer.second);
    CpuInfo::CpuTagFeatures features{};
    cpu.getCpuFeatures(&features);
    items.features = features;
    cpu.getLogicalProcessorsPerPhysical(&items.logicalPerPackage);
    int cores = 0;
    cpu.getCoreCount(&cores);
    items.coreCount = cores;
}

void PCID::fillDiskAndMemoryInfo()
{
    const HddSerialNumber disk(mSources);
    DiskAndMemoryInfo& info = *mDiskAndMemoryInfo;
    info.cdr = 0;
    std::memcpy(info.serial, disk.getSerialNumber(), sizeof(info.serial));
    info.hardSize = disk.getHardSize();
    info.ramLow16 = static_cast<std::uint16_t>(static_cast<unsigned>(disk.getRamInKB()) & 0xFFFFU);
}

void PCID::fillMotherboardItems()
{
    const MotherboardInfo board(mSources);
    MotherboardItems& items = *mMotherboardItems;
    std::memcpy(items.family, board.getFamily(), sizeof(items.family));
    std::memcpy(items.manufacturer, board.getManufacturer(), sizeof(items.manufacturer));
    std::memcpy(items.productName, board.getProductName(), sizeof(items.productName));
    std::memcpy(items.serialNumber, board.getSerialNumber(), sizeof(items.serialNumber));
    std::memcpy(items.sku, board.getSku(), sizeof(items.sku));
    std::memcpy(items.uuid, board.getUuid(), sizeof(items.uuid));
    std::memcpy(items.version, board.getVersion(), sizeof(items.version));
}

void PCID::fillDisplayItems()
{
    DisplayInfo display(mSources);
    DisplayItems& items = *mDisplayItems;
    for (int i = 0; i < display.getDeviceCount(); ++i)
    {
        display.fillDeviceInfo(i);
        items.deviceId ^= display.getDeviceID();
        items.vendorId ^= display.getVendorID();
        items.revision ^= display.getRevision();
        items.classWord ^= display.getSubSysID();
        xorBytes(items.deviceName, display.getDeviceName());
        xorBytes(items.description, display.getDescription());
    }
}

void PCID::logRecords()
{
    const CpuItems& cpu = *mCpuItems;
    mLog << "CPU= CCN:" << cpu.coreCount << " CTID:" << unsigned(cpu.type) << " CFID:" << unsigned(cpu.family)
         << " CMID:" << unsigned(cpu.model) << " CS:" << unsigned(cpu.stepping) << " CN:" << fieldText(cpu.name)
         << " CV:" << fieldText(cpu.manufacturer) << " CSer:" << fieldText(cpu.serial) << "\n";

    const DiskAndMemoryInfo& disk = *mDiskAndMemoryInfo;
    mLog << "Memory= CDR:" << unsigned(disk.cdr) << " TRAM:" << static_cast<std::int16_t>(disk.ramLow16)
         << " TDisk:" << static_cast<std::uint32_t>(disk.hardSize)
         << " HDDS:" << fieldText(reinterpret_cast<const char*>(disk.serial), sizeof(disk.serial)) << "\n";

    const MotherboardItems& board = *mMotherboardItems;
    mLog << "Motherboard= Family:" << fieldText(board.family) << " Manufacturer:" << fieldText(board.manufacturer)
         << " Name:" << fieldText(board.productName) << " Serial:" << fieldText(board.serialNumber)
         << " SKU:" << fieldText(board.sku) << " UUID:" << fieldText(board.uuid)
         << " Version:" << fieldText(board.version) << "\n";

    const DisplayItems& display = *mDisplayItems;
    mLog << "Display = Name:" << fieldText(display.deviceName) << " Description:" << fieldText(display.description)
         << " Device Id:" << display.deviceId << " Revision:" << display.revision << " SubID:" << display.classWord
         << " VendorId:" << display.vendorId << "\n";
}

bool PCID::isNewPcidMatched(unsigned int value, PcidMatchMode mode) const
{
    if (length() < 4)
    {
        return false;
    }
    return enoughEqual(countEqualBytes(firstFourLittleEndian(*this), value), mode);
}

bool PCID::isMatched(const PCID& other, PcidMatchMode mode) const
{
    if (mode == AllFour)
    {
        return static_cast<const Binary&>(*this) == static_cast<const Binary&>(other);
    }
    if (length() < 4 || other.length() < 4)
    {
        return false;
    }
    return enoughEqual(countEqualBytes(firstFourLittleEndian(*this), firstFourLittleEndian(other)), mode);
}

} // namespace PCIDLib
