// One user's traffic record.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quilox {

struct Bandwidth {
    uint32_t natAddress = 0;  // network order, as all addresses here
    uint16_t natPort = 0;
    uint32_t clientAddress = 0;  // "CIP"
    uint32_t serverVirtualAddress = 0;  // "SVIP"
    uint32_t patAddress = 0;
    int32_t userId = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t sendCount = 0;
    uint64_t receiveCount = 0;
    std::chrono::system_clock::time_point firstSend{};
    std::chrono::system_clock::time_point firstReceive{};
    std::chrono::system_clock::time_point lastSend{};
    std::chrono::system_clock::time_point lastReceive{};
    std::string text;
};

}  // namespace quilox
