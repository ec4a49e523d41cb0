// Where one logger writes: its rotating file and, when enabled, a syslog receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SinkConfigs {
    std::string path;
    std::size_t size = 50;  // MiB of one file before it rotates
    std::size_t purgeCount = 30;  // rotated files kept
    std::string syslogAddress;  // dotted IPv4 address of the receiver
    std::uint16_t syslogPort = 514;
};
