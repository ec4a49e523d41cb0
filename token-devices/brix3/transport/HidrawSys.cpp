/*
 * Forwards each hidraw operation to the matching system call and looks up a USB attribute through
 * udev. The object holds no state: callers own every descriptor that open returns and pass it back
 * to the other calls. Failures of the descriptor calls leave errno for the caller, while the two
 * lookups return empty results instead.
 */
#include "transport/HidrawSys.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Brix3 {

int HidrawSys::open(const std::string& path, int flags)
{
    // O_CLOEXEC is added to whatever flags the caller passes, so a program started by the process
    // does not inherit the node.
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
    if (::ioctl(fd, HIDIOCGRAWINFO, &raw) < 0) {
        return -1;
    }
    info.bustype = raw.bustype;
    // The kernel struct holds vendor and product as signed 16-bit values. Without the cast 0xF6B5
    // would widen to 0xFFFFF6B5 and never equal kBrix3Vendor.
    info.vendor = static_cast<unsigned short>(raw.vendor);
    info.product = static_cast<unsigned short>(raw.product);
    return 0;
}

int HidrawSys::descriptorSize(int fd, int& size)
{
    return ::ioctl(fd, HIDIOCGRDESCSIZE, &size);
}

int HidrawSys::descriptor(int fd, int size, std::vector<unsigned char>& descriptor)
{
    hidraw_report_descriptor raw{};
    // The kernel struct has a fixed value array, so a size outside 0 to HID_MAX_DESCRIPTOR_SIZE is
    // refused before the ioctl. Setting errno keeps the -1 convention for this check too.
    if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        errno = EINVAL;
        return -1;
    }
    raw.size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &raw) < 0) {
        return -1;
    }
    descriptor.assign(raw.value, raw.value + raw.size);
    return 0;
}

std::vector<std::string> HidrawSys::listDirectory(const std::string& path)
{
    std::vector<std::string> names;
    // The unique_ptr closes the folder on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    return names;
}

std::string HidrawSys::usbAttributes(const std::string& nodePath)
{
    std::unique_ptr<udev, udev* (*)(udev*)> context(udev_new(), udev_unref);
    if (!context) {
        return {};
    }
    std::unique_ptr<udev_enumerate, udev_enumerate* (*)(udev_enumerate*)> scan(
        udev_enumerate_new(context.get()), udev_enumerate_unref);
    if (!scan || udev_enumerate_add_match_subsystem(scan.get(), "hidraw") < 0
        || udev_enumerate_scan_devices(scan.get()) < 0) {
        return {};
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get()))
    {
        std::unique_ptr<udev_device, udev_device* (*)(udev_device*)> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
            udev_device_unref);
        if (!device) {
            continue;
        }
        const char* node = udev_device_get_devnode(device.get());
        // The comparison is by exact text, so `nodePath` must be spelled as udev names the node,
        // such as "/dev/hidraw3"; a symbolic link to it finds nothing.
        if (node == nullptr || nodePath != node) {
            continue;
        }
        // The parent belongs to the child and is freed with it.
        udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
        const char* value = usb != nullptr ? udev_device_get_sysattr_value(usb, "bmAttributes") : nullptr;
        // The text belongs to the udev device, so it is copied into a string before `device` is
        // released.
        return value != nullptr ? std::string(value) : std::string();
    }
    return {};
}

} // namespace Brix3
