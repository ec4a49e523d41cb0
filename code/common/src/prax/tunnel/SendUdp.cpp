#include "tunnel/SendUdp.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool SendUdp(uint32_t address, uint16_t port, const void* data, std::size_t length) {
    const int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        return false;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = port;
    const ssize_t sent =
        sendto(socketFd, data, length, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    close(socketFd);
    return sent >= 0 && static_cast<std::size_t>(sent) == length;
}
