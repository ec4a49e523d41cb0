#include "System/PortChecker.h"

#include "System/IpUtils.h"
#include "Utilities/FileDescriptor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

namespace
{

std::string errorText(int error)
{
    return std::to_string(error) + " (" + std::strerror(error) + ")";
}

// Waits for writability; poll has no descriptor-number limit. A signal does not cut
// the wait short: it resumes with the time left.
bool waitWritable(int fd, uint16_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int remaining = timeoutMs;
    for (;;)
    {
        struct pollfd entry = {};
        entry.fd = fd;
        entry.events = POLLOUT;
        int ready = ::poll(&entry, 1, remaining);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
}

} // namespace

PortChecker::Result PortChecker::isOpen(const quilox::AddressV4& address, uint16_t timeoutMs)
{
    Utilities::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return {false, "Failed to create socket"};

    int flags = ::fcntl(socket.get(), F_GETFL, 0);
    ::fcntl(socket.get(), F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);

    struct sockaddr_in destination = {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(address.port);
    const std::string ipText = IpUtils::toString(address.ip, ByteOrder::Network);
    ::inet_pton(AF_INET, ipText.c_str(), &destination.sin_addr);

    if (::connect(socket.get(), reinterpret_cast<const struct sockaddr*>(&destination),
                  sizeof destination) == 0)
        return {true, std::string()};
    if (errno != EINPROGRESS)
        return {false, "Connect failed immediately. errno = " + errorText(errno)};

    if (!waitWritable(socket.get(), timeoutMs))
        return {false, "Connection attempt timed out after " + std::to_string(timeoutMs) + " ms"};

    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &pending, &length) < 0)
        pending = errno;
    if (pending != 0)
        return {false, "Connection completed but failed. SO_ERROR = " + errorText(pending)};
    return {true, std::string()};
}

std::vector<PortChecker::Result> PortChecker::checkSequential(
    const std::vector<quilox::AddressV4>& addresses, int timeoutMs)
{
    std::vector<Result> results;
    results.reserve(addresses.size());
    for (const quilox::AddressV4& address : addresses)
        results.push_back(isOpen(address, static_cast<uint16_t>(timeoutMs)));
    return results;
}

std::vector<PortChecker::Result> PortChecker::checkParallel(
    const std::vector<quilox::AddressV4>& addresses, int timeoutMs)
{
    const auto timeout = static_cast<uint16_t>(timeoutMs);
    std::vector<std::future<Result>> probes;
    probes.reserve(addresses.size());
    // The default policy falls back to a deferred call when no thread can be started.
    for (const quilox::AddressV4& address : addresses)
        probes.push_back(std::async(std::launch::async | std::launch::deferred,
                                    [address, timeout] { return isOpen(address, timeout); }));
    std::vector<Result> results;
    results.reserve(probes.size());
    for (std::future<Result>& probe : probes)
        results.push_back(probe.get());
    return results;
}
