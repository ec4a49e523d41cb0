#include "ClientInfoSources.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "Config/LogRouter.h"
#include "System/CommandRunner.h"
#include "System/QGetOSInfo.h"
#include "Utilities/FileDescriptor.h"

namespace quilox
{
namespace
{
std::string fromBuffer(const char* buffer, std::size_t size)
{
    return std::string(buffer, strnlen(buffer, size));
}

std::string systemName(const std::string& quotedName)
{
    char buffer[256] = {};
    if (quotedName == "\"userdomain\"")
        return getdomainname(buffer, sizeof buffer - 1) == 0 ? fromBuffer(buffer, sizeof buffer) : std::string();
    if (quotedName == "\"computername\"")
        return gethostname(buffer, sizeof buffer - 1) == 0 ? fromBuffer(buffer, sizeof buffer) : std::string();
    if (quotedName == "\"username\"")
        return getlogin_r(buffer, sizeof buffer - 1) == 0 ? fromBuffer(buffer, sizeof buffer) : std::string();
    return std::string();
}

std::array<unsigned char, 6> macAddressOf(const std::string& address)
{
    std::array<unsigned char, 6> mac{};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        writeLogLine(spdlog::level::debug, "Error in retrieving network interfaces");
        return mac;
    }
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next)
    {
        if (item->ifa_addr == nullptr)
            continue;
        const int family = item->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char host[1025];
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(item->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        {
            writeLogLine(spdlog::level::debug, "getnameinfo() failed!");
            break;
        }
        if (address != host)
            continue;
        Utilities::FileDescriptor socketFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ifreq request{};
        std::strncpy(request.ifr_name, item->ifa_name, 15);
        if (socketFd.get() >= 0 && ioctl(socketFd.get(), SIOCGIFHWADDR, &request) == 0)
            std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
        else
            writeLogLine(spdlog::level::debug, "ioctl error in getting MAC");
        break;
    }
    freeifaddrs(list);
    return mac;
}

std::string timeZoneText()
{
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return "Coordinated Universal Time;0;false";
    std::string name;
    try
    {
        name = CommandRunner::run("timedatectl show --property=Timezone --value", false);
    }
    catch (const std::exception&)
    {
        // A missing or failing command: the fallback of an unreadable local time.
        return "Coordinated Universal Time;0;false";
    }
    return name + ";" + std::to_string(timezone / 60) + ";" + (local.tm_isdst > 0 ? "true" : "false");
}

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string resolutionText()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return std::string();
    std::string text;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources != nullptr)
    {
        for (int i = 0; i < resources->noutput; ++i)
        {
            XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            if (output == nullptr)
                continue;
            if (output->connection == RR_Connected && output->crtc != 0)
            {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc);
                if (crtc != nullptr)
                {
                    text += std::to_string(crtc->width) + "x" + std::to_string(crtc->height) + ";";
                    XRRFreeCrtcInfo(crtc);
                }
            }
            XRRFreeOutputInfo(output);
        }
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display);
    return text;
}

std::string defaultBrowserText()
{
    try
    {
        const std::string browser = CommandRunner::run("xdg-settings get default-web-browser", false);
        return browser.empty() ? "unknown" : browser;
    }
    catch (const std::exception&)
    {
        return std::string();
    }
}
} // namespace

ClientInfoSources ClientInfoSources::system(std::string pcid)
{
    ClientInfoSources sources;
    sources.pcid = [pcid] { return pcid; };
    sources.osVersion = [] { return static_cast<std::uint32_t>(QGetOSInfo::getOSVersion()); };
    sources.machine = [] {
        utsname name{};
        return uname(&name) == 0 ? std::string(name.machine) : std::string();
    };
    sources.environmentVariable = systemName;
    sources.macAddress = macAddressOf;
    sources.timeZone = timeZoneText;
    sources.language = [] { return environmentText("LC_TIME") + ";" + environmentText("LANG"); };
    sources.resolution = resolutionText;
    sources.defaultBrowser = defaultBrowserText;
    return sources;
}
} // namespace quilox
