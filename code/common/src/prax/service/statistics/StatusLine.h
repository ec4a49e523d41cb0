// The status line written every ten seconds.
#pragma once

#include <cstdint>
#include <string>

struct StatusFigures {
    uint64_t statusCounter = 0;
    uint64_t peers = 0;
    uint64_t queueLength = 0;
    uint64_t totalPackets = 0;
    uint64_t routes = 0;
    uint64_t stateCounter = 0;
    uint64_t navNodes = 0;
    uint64_t navValues = 0;
    uint64_t freeVirtualIps = 0;
    uint64_t usedVirtualIps = 0;
    uint64_t trafficMap = 0;
    uint64_t spiCount = 0;
    uint64_t hostInbound = 0, hostOutbound = 0, gatewayInbound = 0, gatewayOutbound = 0;
    uint64_t sourceInbound = 0, sourceOutbound = 0, destinationInbound = 0, destinationOutbound = 0;
    uint64_t kernelDrops = 0;    // dropped by the kernel for the queue
    uint64_t oversizeDrops = 0;  // over 1,500 bytes with no forward entry
};

std::string formatStatusLine(const StatusFigures& figures);
