#include "PCID/HddSerialNumber.h"

#include "PCID/HardwareText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace PCIDLib {
namespace {

constexpr int pieceSize = 256; // pieces of at most 255 characters
constexpr std::size_t serialOffset = 20;

// "MemTotal: %d kB": the label, blanks, a number that fits an int, blanks, "kB".
bool parseMemTotal(const char* piece, int& value)
{
    static const char label[] = "MemTotal:";
    if (std::strncmp(piece, label, sizeof(label) - 1) != 0)
    {
        return false;
    }
    const char* number = piece + sizeof(label) - 1;
    char* end = nullptr;
    const long parsed = std::strtol(number, &end, 10);
    if (end == number || parsed > INT32_MAX || parsed < INT32_MIN)
    {
        return false;
    }
    while (*end == ' ' || *end == '\t' || *end == '\n')
    {
        ++end;
    }
    if (end[0] != 'k' || end[1] != 'B')
    {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

HddSerialNumber::HddSerialNumber(const HardwareSources& sources)
{
    getHardDiskName(sources);
    retrieveRamInKB(sources);
    retrieveHardSerialNumber(sources);
    retrieveHardSize(sources);
}

void HddSerialNumber::getHardDiskName(const HardwareSources& sources)
{
    FileHandle mounts = openForReading(sources.path("/proc/mounts"));
    if (!mounts)
    {
        return;
    }
    char piece[pieceSize];
    while (std::fgets(piece, sizeof(piece), mounts.get()) != nullptr)
    {
        const char* root = std::strstr(piece, " / ");
        if (root != nullptr)
        {
            if (root != piece)
            {
                mDisks.emplace_back(piece, static_cast<std::size_t>(root - piece));
            }
            break;
        }
    }
    if (mDisks.empty())
    {
        getDiskList(sources);
    }
}

void HddSerialNumber::getDiskList(const HardwareSources& sources)
{
    const std::string blockDir = sources.path("/sys/block/");
    DIR* dir = ::opendir(blockDir.c_str());
    if (dir == nullptr)
    {
        return;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if ((name.compare(0, 2, "sd") == 0 || name.compare(0, 2, "hd") == 0) && !isRemovable(blockDir + name))
        {
            mDisks.push_back("/dev/" + name);
        }
    }
    ::closedir(dir);
}

bool HddSerialNumber::isRemovable(const std::string& path)
{
    FileHandle file = openForReading(path + "/removable");
    if (!file)
    {
        return false;
    }
    char text[4] = {};
    return std::fread(text, 1, 3, file.get()) > 0 && text[0] == '1';
}

void HddSerialNumber::retrieveRamInKB(const HardwareSources& sources)
{
    FileHandle meminfo = openForReading(sources.path("/proc/meminfo"));
    if (!meminfo)
    {
        return;
    }
    char piece[pieceSize];
    while (std::fgets(piece, sizeof(piece), meminfo.get()) != nullptr)
    {
        if (parseMemTotal(piece, mRamInKB))
        {
            return;
        }
    }
}

void HddSerialNumber::retrieveHardSerialNumber(const HardwareSources& sources)
{
    const DiskSource& disk = sources.diskSource();
    for (const std::string& device : mDisks)
    {
        DiskSource::IdentifyData data{};
        if (!disk.identify(device, data))
        {
            continue;
        }
        for (std::size_t i = 0; i < sizeof(mSerialNumber); ++i)
        {
            mSerialNumber[i] ^= data[serialOffset + i];
        }
    }
}

void HddSerialNumber::retrieveHardSize(const HardwareSources& sources)
{
    const DiskSource& disk = sources.diskSource();
    std::uint32_t total = static_cast<std::uint32_t>(mHardSize);
    for (const std::string& device : mDisks)
    {
        std::uint64_t blocks = 0;
        if (!disk.fileSystemBlocks(device, blocks))
        {
            break;
        }
        total += static_cast<std::uint32_t>(blocks);
    }
    mHardSize = static_cast<int>(total);
}

} // namespace PCIDLib
