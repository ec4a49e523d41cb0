#include "PCID/HardwareSources.h"

#include <cpuid.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace PCIDLib {
namespace {

class MachineCpuid final : public CpuidSource
{
public:
    bool hasCpuid() const override { return __get_cpuid_max(0, nullptr) != 0; }

    Registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) const override
    {
        Registers r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }

    long sysconf(int name) const override { return ::sysconf(name); }
};

class MachineDisk final : public DiskSource
{
public:
    bool identify(const std::string& device, IdentifyData& data) const override
    {
        const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            return false;
        }
        const bool ok = ::ioctl(fd, HDIO_GET_IDENTITY, data.data()) == 0;
        ::close(fd);
        return ok;
    }

    bool fileSystemBlocks(const std::string& path, std::uint64_t& blocks) const override
    {
        struct statvfs info {};
        if (::statvfs(path.c_str(), &info) != 0)
        {
            return false;
        }
        blocks = info.f_blocks;
        return true;
    }
};

} // namespace

const CpuidSource& HardwareSources::cpuidSource() const
{
    static const MachineCpuid machine;
    return cpuid ? *cpuid : machine;
}

const DiskSource& HardwareSources::diskSource() const
{
    static const MachineDisk machine;
    return disk ? *disk : machine;
}

} // namespace PCIDLib
