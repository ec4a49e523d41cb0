// Sends each log line as one UDP datagram to a syslog receiver.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

class SyslogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Throws std::runtime_error("Invalid syslog server address") or the socket failure.
    SyslogSink(const std::string& address, uint16_t port, std::ostream& errors);
    ~SyslogSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    int socket_ = -1;
    sockaddr_in receiver_{};
    std::ostream& errors_;
};
