#include "service/statistics/StatusLine.h"

#include <cstdio>

namespace {
unsigned u(uint64_t value) {
    return static_cast<unsigned>(value);
}
}  // namespace

std::string formatStatusLine(const StatusFigures& f) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer,
                  "Status: %-6u UserIP: %-5u QLen: %-5u Total: %-10u Route: %-5u State: %-6u NNR: %-5u V: %-5u"
                  " VIP: %-6u + %-6u TrafficMap: %-6u SPINUM: %-5u HIS: %-5u HOS: %-5u GIS: %-5u GOS: %-5u"
                  " SIS: %-5u SOS: %-5u DIS: %-5u DOS: %-5u KDrop: %-6llu BigDrop: %-6llu",
                  u(f.statusCounter), u(f.peers), u(f.queueLength), u(f.totalPackets), u(f.routes),
                  u(f.stateCounter), u(f.navNodes), u(f.navValues), u(f.freeVirtualIps), u(f.usedVirtualIps),
                  u(f.trafficMap), u(f.spiCount), u(f.hostInbound), u(f.hostOutbound), u(f.gatewayInbound),
                  u(f.gatewayOutbound), u(f.sourceInbound), u(f.sourceOutbound), u(f.destinationInbound),
                  u(f.destinationOutbound), static_cast<unsigned long long>(f.kernelDrops),
                  static_cast<unsigned long long>(f.oversizeDrops));
    return buffer;
}
