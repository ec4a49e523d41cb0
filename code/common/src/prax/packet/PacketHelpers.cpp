#include "packet/PacketHelpers.h"

#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

constexpr uint8_t kTcp = 6;
constexpr uint8_t kUdp = 17;
constexpr uint8_t kTcpSyn = 0x02;
constexpr uint8_t kOptionEnd = 0;
constexpr uint8_t kOptionNop = 1;
constexpr uint8_t kOptionMss = 2;

// Header lengths that the frame really holds; false for a packet too short to touch.
bool ipBounds(const _ETH_REQUEST* request, std::size_t& headerLength, std::size_t& totalLength) {
    if (request == nullptr || request->frame == nullptr) {
        return false;
    }
    headerLength = GetIpHeaderLength(request);
    totalLength = GetIpTotalLength(request);
    return headerLength >= 20 && headerLength <= totalLength &&
           totalLength <= RequestCapturedLength(request);
}

// After `length` bytes at `field` changed from `before`: repairs the TCP checksum of a
// whole segment by recomputing it; a first fragment only carries part of the segment, so
// its checksum is updated for the change instead. `base` is where the field's checksum
// words start (the TCP header, or the IP header for the addresses).
void repairTcpChecksum(_ETH_REQUEST* request, std::size_t headerLength, std::size_t totalLength,
                       const uint8_t* base, const uint8_t* field, const uint8_t* before,
                       std::size_t length) {
    if (headerLength + 20 > totalLength) {
        return;
    }
    if (!HasMoreFragments(request)) {
        AdjustTCPChecksum(request);
        return;
    }
    const std::size_t offset = static_cast<std::size_t>(field - base);
    const std::size_t start = offset & ~static_cast<std::size_t>(1);
    const std::size_t end = (offset + length + 1) & ~static_cast<std::size_t>(1);
    uint8_t oldWords[8];
    std::memcpy(oldWords, base + start, end - start);
    std::memcpy(oldWords + (offset - start), before, length);
    uint8_t* tcp = RequestPacket(request) + headerLength;
    uint16_t checksum;
    std::memcpy(&checksum, tcp + 16, 2);
    checksum = UpdateChecksum(checksum, oldWords, base + start, end - start);
    std::memcpy(tcp + 16, &checksum, 2);
}

void setAddress(_ETH_REQUEST* request, std::size_t offset, uint32_t address) {
    std::size_t headerLength;
    std::size_t totalLength;
    if (!ipBounds(request, headerLength, totalLength)) {
        return;
    }
    uint8_t* ip = RequestPacket(request);
    uint8_t before[4];
    std::memcpy(before, ip + offset, 4);
    std::memcpy(ip + offset, &address, 4);
    RecomputeIpChecksum(request);
    if (GetFragmentOffset(request) != 0) {
        return;
    }
    if (ip[9] == kTcp) {
        repairTcpChecksum(request, headerLength, totalLength, ip, ip + offset, before, 4);
    } else if (ip[9] == kUdp && headerLength + 8 <= totalLength) {
        ClearUdpChecksum(request);
    }
}

}  // namespace

void SetPacketSrcAddr(_ETH_REQUEST* request, uint32_t address) {
    setAddress(request, 12, address);
}

void SetPacketDstAddr(_ETH_REQUEST* request, uint32_t address) {
    setAddress(request, 16, address);
}

void SetPacketMss(_ETH_REQUEST* request, uint16_t mss) {
    std::size_t headerLength;
    std::size_t totalLength;
    if (!ipBounds(request, headerLength, totalLength)) {
        return;
    }
    uint8_t* ip = RequestPacket(request);
    if (ip[9] != kTcp || GetFragmentOffset(request) != 0 || headerLength + 20 > totalLength) {
        return;
    }
    uint8_t* tcp = ip + headerLength;
    if ((tcp[13] & kTcpSyn) == 0) {
        return;
    }
    const std::size_t tcpHeaderLength = static_cast<std::size_t>(tcp[12] >> 4) * 4;
    if (tcpHeaderLength < 20 || headerLength + tcpHeaderLength > totalLength) {
        return;
    }
    std::size_t i = 20;
    while (i < tcpHeaderLength) {
        const uint8_t kind = tcp[i];
        if (kind == kOptionEnd) {
            return;
        }
        if (kind == kOptionNop) {
            ++i;
            continue;
        }
        if (i + 1 >= tcpHeaderLength) {
            return;
        }
        const std::size_t length = tcp[i + 1];
        if (length < 2 || i + length > tcpHeaderLength) {
            return;
        }
        if (kind == kOptionMss && length == 4) {
            uint8_t* value = tcp + i + 2;
            const uint16_t current = static_cast<uint16_t>((value[0] << 8) | value[1]);
            if (current <= ntohs(mss)) {
                return;
            }
            uint8_t before[2] = {value[0], value[1]};
            std::memcpy(value, &mss, 2);
            repairTcpChecksum(request, headerLength, totalLength, tcp, value, before, 2);
            return;
        }
        i += length;
    }
}

bool InSubnet(uint32_t address, uint32_t base, uint32_t maskOrEnd, bool range) {
    if (!range) {
        return ((address ^ base) & maskOrEnd) == 0;
    }
    const uint32_t value = ntohl(address);
    return value >= ntohl(base) && value <= ntohl(maskOrEnd);
}

uint32_t Myntohl(uint32_t value) {
    return ntohl(value);
}

void BuffToHexStr(char* out, const uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[2 * count] = '\0';
}

std::string getString(const char* text, std::size_t n) {
    if (text == nullptr) {
        return std::string();
    }
    return std::string(text, strnlen(text, n));
}
