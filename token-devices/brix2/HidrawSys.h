#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/types.h>

namespace Brix2 {

// USB identity a hidraw node reports.
struct HidrawInfo
{
    unsigned bustype = 0;
    unsigned vendor = 0;
    unsigned product = 0;
};

// Everything the library asks of the machine's hidraw nodes and clocks. Default: the real system.
class HidrawSys
{
public:
    virtual ~HidrawSys() = default;

    virtual int open(const std::string& path, int flags);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void* buffer, std::size_t length);
    virtual ssize_t write(int fd, const void* data, std::size_t length);
    virtual int poll(pollfd* fds, nfds_t count, int timeoutMs);
    // HIDIOCGRAWINFO; 0 or -1 with errno set.
    virtual int rawInfo(int fd, HidrawInfo& info);
    // Names of the entries of a folder; empty when it cannot be read.
    virtual std::vector<std::string> listDirectory(const std::string& path);

    virtual std::chrono::steady_clock::time_point now();
    virtual void pause(std::chrono::microseconds duration);
};

} // namespace Brix2
