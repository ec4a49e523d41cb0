#include "HidrawSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace Brix2 {

int HidrawSys::open(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags | O_CLOEXEC);
}

int HidrawSys::close(int fd)
{
    return ::close(fd);
}

ssize_t HidrawSys::read(int fd, void* buffer, std::size_t length)
{
    return ::read(fd, buffer, length);
}

ssize_t HidrawSys::write(int fd, const void* data, std::size_t length)
{
    return ::write(fd, data, length);
}

int HidrawSys::poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    return ::poll(fds, count, timeoutMs);
}

int HidrawSys::rawInfo(int fd, HidrawInfo& info)
{
    hidraw_devinfo raw{};
    if (::ioctl(fd, HIDIOCGRAWINFO, &raw) != 0)
        return -1;
    info.bustype = raw.bustype;
    info.vendor = static_cast<unsigned short>(raw.vendor);
    info.product = static_cast<unsigned short>(raw.product);
    return 0;
}

std::vector<std::string> HidrawSys::listDirectory(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

std::chrono::steady_clock::time_point HidrawSys::now()
{
    return std::chrono::steady_clock::now();
}

void HidrawSys::pause(std::chrono::microseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace Brix2
