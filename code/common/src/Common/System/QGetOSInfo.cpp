#include "System/QGetOSInfo.h"

#include "System/ChildProcess.h"
#include "System/DotEnv.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace
{

constexpr uint16_t UnknownLinux = 121;

const char* const WindowsNames[] = {
    "Windows",                     // 0
    "Windows",                     // 1
    "Windows 98",                  // 2
    "Windows 98",                  // 3
    "Windows 98",                  // 4
    "Windows 98",                  // 5
    "Windows Me",                  // 6
    "Windows NT 3.51",             // 7
    "Windows NT 4.0",              // 8
    "Windows NT 4.0 Server",       // 9
    "Windows 2000",                // 10
    "Windows XP",                  // 11
    "Windows XP Professional x64", // 12
    "Windows Home Server",         // 13
    "Windows Server 2003",         // 14
    "Windows Server 2003 R2",      // 15
    "Windows Vista",               // 16
    "Windows Server 2008",         // 17
    "Windows Server 2008 R2",      // 18
    "Windows 7",                   // 19
    "Windows Server 2012",         // 20
    "Windows 8",                   // 21
    "Windows Server 2012 R2",      // 22
    "Windows 8.1",                 // 23
    "Windows Server",              // 24
    "Windows 10",                  // 25
    "Windows 11",                  // 26
    "Windows Server 2016",         // 27
    "Windows Server 2019",         // 28
    "Windows Server 2022",         // 29
    "Windows Server 2025",         // 30
    "Windows 12",                  // 31
};

const char* const LinuxNames[] = {
    "Linux Debian 6(Squeeze)",           // 100
    "Linux Debian 7(Wheezy)",            // 101
    "Linux Debian 8(Jessie)",            // 102
    "Linux Debian 9(Stretch)",           // 103
    "Linux Debian 10(Buster)",           // 104
    "Linux Debian 11(Bullseye)",         // 105
    "Linux Debian 12(Bookworm)",         // 106
    "Linux Debian 13(Trixie)",           // 107
    "Linux Ubuntu 12(Precise Pangolin)", // 108
    "Linux Ubuntu 14(Trusty Tahr)",      // 109
    "Linux Ubuntu 16(Xenial Xerus)",     // 110
    "Linux Ubuntu 18(Bionic Beaver)",    // 111
    "Linux Ubuntu 20",                   // 112
    "Linux Ubuntu 22",                   // 113
    "Linux Ubuntu 24",                   // 114
    "Linux Ubuntu 26",                   // 115
    "Linux Suse",                        // 116
    "Linux Oracle",                      // 117
    "Linux CentOS",                      // 118
    "Linux Fedora",                      // 119
    "Linux Redhat",                      // 120
};

std::string withDetail(const char* name, const std::string& detail)
{
    return detail.empty() ? std::string(name) : std::string(name) + " (" + detail + ")";
}

bool fileExists(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0;
}

// The major version as a decimal int, or -1 when it is not one.
int majorVersion(const std::string& version)
{
    const std::string major = version.substr(0, version.find('.'));
    try
    {
        return std::stoi(major);
    }
    catch (const std::exception&)
    {
        return -1;
    }
}

uint16_t codeFor(const std::string& id, const std::string& version)
{
    if (id == "ubuntu")
    {
        const int n = majorVersion(version);
        if (n >= 12 && n <= 26 && n % 2 == 0)
            return static_cast<uint16_t>(108 + (n - 12) / 2);
        return UnknownLinux;
    }
    if (id == "debian")
    {
        const int n = majorVersion(version);
        if (n >= 6 && n <= 13)
            return static_cast<uint16_t>(94 + n);
        return UnknownLinux;
    }
    if (id == "centos")
        return 118;
    if (id == "fedora")
        return 119;
    if (id == "rhel")
        return 120;
    if (id == "sles" || id == "opensuse" || id == "opensuse-leap")
        return 116;
    if (id == "ol")
        return 117;
    return UnknownLinux;
}

std::string architectureUnlessMobile(uint16_t version, bool x64)
{
    return version == 300 || version == 400 ? std::string()
                                            : QGetOSInfo::getOsArchitectureString(x64);
}

} // namespace

uint16_t QGetOSInfo::getOSVersion()
{
    const char* file = nullptr;
    if (fileExists("/etc/os-release"))
        file = "/etc/os-release";
    else if (fileExists("/usr/lib/os-release"))
        file = "/usr/lib/os-release";
    else
        return UnknownLinux;

    dotenv::Variables vars;
    dotenv::do_init(0, file, vars);
    return codeFor(dotenv::getenv(vars, "ID", "Linux_Unknown"),
                   dotenv::getenv(vars, "VERSION_ID", "Linux_Unknown"));
}

std::string QGetOSInfo::getOsNameString(uint16_t code, const std::string& detail)
{
    if (code < sizeof WindowsNames / sizeof WindowsNames[0])
        return WindowsNames[code];
    if (code >= 100 && code < 100 + sizeof LinuxNames / sizeof LinuxNames[0])
        return LinuxNames[code - 100];
    switch (code)
    {
    case 121: return withDetail("Unknown Linux", detail);
    case 299: return withDetail("Linux", detail);
    case 300: return withDetail("Android", detail);
    case 400: return withDetail("iOS", detail);
    default: return "Unknown OS";
    }
}

std::string QGetOSInfo::getOsEditionString(uint16_t edition)
{
    switch (edition)
    {
    case 1: return " Workstation";
    case 2: return " Server";
    case 3: return " Advanced Server";
    case 4: return " Home";
    case 5: return " Ultimate";
    case 6:
    case 9: return " Home Basic";
    case 7: return " Home Premium";
    case 8: return " Enterprise";
    case 10:
    case 20: return " Business";
    case 11: return " Standard Server";
    case 18: return " Enterprise Server Core";
    case 19: return " Enterprise Server IA64";
    case 21: return " Web Server";
    case 22: return " Cluster Server";
    case 23: return " Home Server";
    default: return " ";
    }
}

std::string QGetOSInfo::getOsArchitectureString(bool x64)
{
    return x64 ? " x64" : " x86";
}

std::string QGetOSInfo::getOSName()
{
    struct utsname system;
    if (::uname(&system) != 0)
        return "Unknown Linux";
    const std::string architecture =
        getOsArchitectureString(std::strncmp(system.machine, "x86_64", 6) == 0);

    if (::access("/usr/bin/lsb_release", X_OK) != 0)
        return "Unknown Linux (" + std::string(system.version) + architecture + ")";

    const quilox::detail::ChildRun lsb = quilox::detail::runChild({"/usr/bin/lsb_release", "-d"}, true);
    std::string line = lsb.output.substr(0, lsb.output.find('\n'));
    // Drop the "Description:" label and the tab after it.
    const std::string description = line.size() > 13 ? line.substr(13) : std::string();
    return "Linux (" + description + architecture + ")";
}

std::string QGetOSInfo::getOSName(uint16_t version, uint16_t edition, const std::string& detail2,
                                  bool x64, const std::string& detail)
{
    std::string name = getOsNameString(version, detail) + getOsEditionString(edition);
    if (!detail2.empty())
        name += " " + detail2;
    return name + architectureUnlessMobile(version, x64);
}

std::string QGetOSInfo::getOSName(uint16_t version, uint16_t edition, uint16_t build, bool x64,
                                  const std::string& detail, uint32_t release)
{
    std::string name = getOsNameString(version, detail) + getOsEditionString(edition);
    if (release != 0)
        name += "(" + std::to_string(release) + ")";
    if (build != 0)
        name += " BN-" + std::to_string(build);
    return name + architectureUnlessMobile(version, x64);
}
