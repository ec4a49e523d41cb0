#include "commands/Brix3InfoCommands.h"

namespace Brix3 {

namespace {

constexpr std::uint32_t kVersion = 0x00020201;
constexpr std::uint32_t kBuild = 148;

} // namespace

Status SCGetLibVersion(_Version* version)
{
    if (version == nullptr) {
        return kBadArgument;
    }
    version->major = kVersion;
    version->build = kBuild;
    return kSuccess;
}

Status SCVerifyCertificate(const unsigned char*, std::size_t, DeviceContext*)
{
    return kSuccess;
}

Status SCGetSymKeyInfo(_SymKeyCount*, DeviceContext*)
{
    return kSuccess;
}

Status SCGetAsymKeyInfo(_AsymmetricKeyInfo*, DeviceContext*)
{
    return kSuccess;
}

Status SCGetReaderInfo(DeviceContext*)
{
    return kSuccess;
}

} // namespace Brix3
