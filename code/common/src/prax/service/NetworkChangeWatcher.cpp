#include "service/NetworkChangeWatcher.h"

#include "Utilities/FileDescriptor.h"
#include "service/settings/XantLogger.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

NetworkChangeWatcher::NetworkChangeWatcher(std::atomic<bool>& addressChanged) : addressChanged_(addressChanged) {
    thread_ = std::thread(&NetworkChangeWatcher::NetAdapter_Changes, this);
}

NetworkChangeWatcher::~NetworkChangeWatcher() {
    stop();
}

void NetworkChangeWatcher::stop() {
    wakeup_.wake();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void NetworkChangeWatcher::NetAdapter_Changes() {
    Utilities::FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket.get() < 0) {
        XantLogger::logCommons(spdlog::level::err, std::string("Failed to create netlink socket: ") + std::strerror(errno));
        return;
    }
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        XantLogger::logCommons(spdlog::level::err, std::string("Failed to bind netlink socket: ") + std::strerror(errno));
        return;
    }
    char buffer[8192];
    pollfd fds[2] = {{socket.get(), POLLIN, 0}, {wakeup_.fd(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0) {
            if (errno != EINTR && errno != EAGAIN) {
                XantLogger::logCommons(spdlog::level::err, std::string("Failed to read netlink: ") + std::strerror(errno));
            }
            continue;
        }
        // Messages 4-byte aligned, each at least a header long and inside the datagram.
        std::size_t at = 0;
        const std::size_t size = static_cast<std::size_t>(got);
        while (at + sizeof(nlmsghdr) <= size) {
            nlmsghdr header;
            std::memcpy(&header, buffer + at, sizeof header);
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - at ||
                header.nlmsg_type == NLMSG_DONE) {
                break;
            }
            if (header.nlmsg_type == RTM_NEWADDR && !addressChanged_) {
                XantLogger::logCommons(spdlog::level::info, " *****IP address change detected*****");
                addressChanged_ = true;
            }
            at += (header.nlmsg_len + 3u) & ~std::size_t(3);
        }
    }
}
