#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/types.h>

namespace Brix3 {

// USB identity a hidraw node reports (HIDIOCGRAWINFO).
struct HidrawInfo
{
    unsigned bustype = 0;
    unsigned vendor = 0;
    unsigned product = 0;
};

// Everything the library asks of hidraw nodes. Default: the real system calls.
// Results follow the system calls: -1 with errno set on failure.
class HidrawSys
{
public:
    virtual ~HidrawSys() = default;

    virtual int open(const std::string& path, int flags);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void* buffer, std::size_t length);
    virtual ssize_t write(int fd, const void* data, std::size_t length);
    virtual int poll(pollfd* fds, nfds_t count, int timeoutMs);
    // HIDIOCGRAWINFO.
    virtual int rawInfo(int fd, HidrawInfo& info);
    // HIDIOCGRDESCSIZE.
    virtual int descriptorSize(int fd, int& size);
    // HIDIOCGRDESC: fills `descriptor` with up to `size` bytes.
    virtual int descriptor(int fd, int size, std::vector<unsigned char>& descriptor);
    // Names of the entries of a folder; empty when it cannot be read.
    virtual std::vector<std::string> listDirectory(const std::string& path);
    // The bmAttributes text of the USB device owning the hidraw node `nodePath`
    // (found through udev); empty when there is none.
    virtual std::string usbAttributes(const std::string& nodePath);
};

} // namespace Brix3
