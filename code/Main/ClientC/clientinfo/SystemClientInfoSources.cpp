#include "clientinfo/ClientInfoSources.h"

#include <sys/utsname.h>

#include "clientinfo/GeneralClientInfo.h"
#include "System/QGetOSInfo.h"
#include "os/OsInfoProvider.h"

namespace quilox
{
ClientInfoSources ClientInfoSources::system(std::string pcid)
{
    ClientInfoSources sources;
    sources.pcid = [pcid] { return pcid; };
    sources.osVersion = [] { return static_cast<std::uint32_t>(QGetOSInfo::getOSVersion()); };
    sources.machine = [] {
        utsname name{};
        return uname(&name) == 0 ? std::string(name.machine) : std::string();
    };
    sources.environmentVariable = GeneralClientInfo::getEnvironmentVariable;
    sources.macAddress = GeneralClientInfo::getMacAddress;
    sources.timeZone = [] { return os::serialize(os::internal::OsInfoProvider().getTimeZoneInfo()); };
    sources.language = [] { return os::serialize(os::internal::OsInfoProvider().getLanguageInfo()); };
    sources.resolution = [] { return os::serialize(os::internal::OsInfoProvider().getResolutionInfo()); };
    sources.defaultBrowser = [] { return os::internal::OsInfoProvider().getDefaultBrowser(); };
    return sources;
}
} // namespace quilox
