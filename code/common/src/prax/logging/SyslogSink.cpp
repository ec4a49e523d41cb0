/*
 * Sends each log message as one UDP datagram to a receiver fixed at construction. A bad address or
 * a missing socket throws from the constructor; later failures only go to the error stream, so
 * logging carries on.
 */
#include "logging/SyslogSink.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// The stream is kept by reference and must outlive the sink.
SyslogSink::SyslogSink(const std::string& address, uint16_t port, std::ostream& errors) : errors_(errors) {
    receiver_.sin_family = AF_INET;
    receiver_.sin_port = htons(port);
    // inet_pton takes only a dotted IPv4 address, so a host name or an empty string throws here,
    // before any socket is open.
    if (::inet_pton(AF_INET, address.c_str(), &receiver_.sin_addr) != 1) {
        throw std::runtime_error("Invalid syslog server address");
    }
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        throw std::runtime_error(std::string("Failed to create sockets API to send logs to syslog: ") +
                                 std::strerror(errno));
    }
}

SyslogSink::~SyslogSink() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void SyslogSink::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t line;
    try {
        formatter_->format(message, line);
    } catch (const std::exception&) {
        errors_ << "Error in formatting log for syslog\n";
        return;
    }
    std::size_t size = line.size();
    // The formatter usually ends a line with a newline, which a datagram does not need: "ab\n" is
    // sent as 2 bytes.
    if (size > 0 && line.data()[size - 1] == '\n') {
        --size;
    }
    const ssize_t sent =
        ::sendto(socket_, line.data(), size, 0, reinterpret_cast<const sockaddr*>(&receiver_), sizeof receiver_);
    // Success means the system took the datagram, not that it arrived.
    if (sent < 0) {
        errors_ << "Error in sending log to syslog: " << std::strerror(errno) << '\n';
    } else if (static_cast<std::size_t>(sent) != size) {
        errors_ << "Error in sending log to syslog, data was not sent completely.\n";
    }
}
