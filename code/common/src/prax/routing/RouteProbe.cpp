#include "routing/RouteProbe.h"

#include "packet/EthRequest.h"
#include "tunnel/SendUdp.h"

#include <System/IpUtils.h>

#include <algorithm>
#include <array>
#include <cstring>

const uint8_t ROUTE_PROBE_PATTERN[ROUTE_PROBE_PATTERN_SIZE] = {0x47, 0x41, 0x68, 0x32, 0x75, 0x54, 0x96, 0x46};

namespace {

constexpr uint8_t kUdp = 17;

// IPv4 UDP packet from a host address with the pattern `skip` bytes after the IP header.
bool probeShape(const _ETH_REQUEST* request, const std::vector<uint32_t>& hostAddresses, std::size_t skip) {
    if (request == nullptr || request->frame == nullptr) {
        return false;
    }
    const uint8_t* frame = request->frame->frame;
    if (frame[12] != 0x08 || frame[13] != 0x00) {
        return false;
    }
    const std::size_t captured = RequestCapturedLength(request);
    const uint8_t* ip = RequestPacket(request);
    if (captured < 20 || (ip[0] >> 4) != 4 || ip[9] != kUdp) {
        return false;
    }
    const std::size_t at = GetIpHeaderLength(request) + skip;
    const std::size_t length = std::min<std::size_t>(GetIpTotalLength(request), captured);
    if (at + ROUTE_PROBE_PATTERN_SIZE > length) {
        return false;
    }
    if (std::memcmp(ip + at, ROUTE_PROBE_PATTERN, ROUTE_PROBE_PATTERN_SIZE) != 0) {
        return false;
    }
    uint32_t source = 0;
    std::memcpy(&source, ip + 12, sizeof source);
    for (const uint32_t host : hostAddresses) {
        if (host == source) {
            return true;
        }
    }
    return false;
}

const std::array<uint8_t, ROUTE_PROBE_SIZE>& probePayload() {
    static const std::array<uint8_t, ROUTE_PROBE_SIZE> payload = [] {
        std::array<uint8_t, ROUTE_PROBE_SIZE> bytes{};
        for (std::size_t i = 0; i < ROUTE_PROBE_REPEATS; ++i) {
            std::memcpy(bytes.data() + i * ROUTE_PROBE_PATTERN_SIZE, ROUTE_PROBE_PATTERN, ROUTE_PROBE_PATTERN_SIZE);
        }
        return bytes;
    }();
    return payload;
}

}  // namespace

bool IsRouteReply(const _ETH_REQUEST* request, const std::vector<uint32_t>& hostAddresses) {
    return probeShape(request, hostAddresses, 8);
}

bool IsRouteReplyFrag(const _ETH_REQUEST* request, const std::vector<uint32_t>& hostAddresses) {
    return probeShape(request, hostAddresses, 0);
}

RouteProber::RouteProber(ChildLauncher& launcher, std::string pingPath, Sender send)
    : launcher_(launcher), pingPath_(std::move(pingPath)), send_(send ? std::move(send) : Sender(&SendUdp)) {}

void RouteProber::ForceArp(uint32_t address) {
    launcher_.launch({pingPath_, "-c", "1", "-s", "1", IpUtils::toString(address, ByteOrder::Network)});
}

bool RouteProber::RouteRequestEx(uint32_t address, uint16_t tunnelPort) {
    ForceArp(address);
    const auto& payload = probePayload();
    return send_(address, tunnelPort, payload.data(), payload.size());
}
